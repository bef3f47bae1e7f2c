// Preference files as the command-line programs read them: the 141-byte record that the
// interactive programs read and write, or a text of NAME=VALUE lines that a person writes (the
// form pastelprefs --show prints). Whatever the form, every record read passes the preference
// checks before it is used.
#pragma once

#include <string>
#include <vector>

#include "engine/settings/settings.h"

namespace pastel {

// The message of the first preference check that settings fails (the option dialogs' words),
// "" when it passes them all.
std::string PreferenceCheckMessage(const Settings& settings);

// The fields whose values make the first failing check fail: each one, put back to its default,
// would change the check's verdict. Empty when every check passes.
std::vector<std::string> FieldsAtFault(const Settings& settings);

struct PreferenceFileRead {
  Settings settings;        // the record read; the defaults where the text names no field
  std::string error;        // "" or "PATH:LINE: what is wrong"
  bool unreadable = false;  // the file itself could not be read (error says why)
  bool text = false;        // the file held NAME=VALUE lines rather than the record
};

// Reads a preference file:
// - a record: at least 141 bytes beginning with "3.00" (bytes after the record are ignored);
//   a failed check is "PATH:1: FIELD=VALUE: MESSAGE";
// - text: lines of NAME=VALUE with the names of SettingsFieldNames() (blanks around the name and
//   the value do not count; a value of blanks alone is one blank), blank lines and lines
//   beginning with '#' skipped, a last line without a line end read like the others; a line or
//   value that cannot be taken is "PATH:LINE: ..." with the line it stands on, and a failed
//   check "PATH:LINE: MESSAGE" at the line of the last field at fault;
// - anything else (bytes that are no text, a record of another version or length) is
//   "PATH:1: not a preference file: ...".
PreferenceFileRead ReadPreferenceFile(const std::string& path);

// The same for bytes already read, path naming them in messages.
PreferenceFileRead ParsePreferenceFile(const std::string& path, const std::string& bytes);

}  // namespace pastel
