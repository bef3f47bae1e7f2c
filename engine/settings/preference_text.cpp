// Reading preference files in either form, and the preference checks with the fields they blame.
#include "engine/settings/preference_text.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <sstream>

#include "services/files.h"
#include "services/interaction.h"

namespace pastel {

namespace {

// The whole file into bytes; false with errno set when it cannot be read.
bool ReadAll(const std::string& path, std::string& bytes) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got > 0) {
      // The bytes are added to what the string already holds, so the caller hands in an empty one.
      bytes.append(buffer, static_cast<std::size_t>(got));
    } else if (got == 0) {
      break;
    } else if (errno != EINTR) {
      // close may change errno, so the error of the read is kept across it; ReadPreferenceFile
      // puts it into words.
      const int error = errno;
      ::close(fd);
      errno = error;
      return false;
    }
  }
  ::close(fd);
  return true;
}

std::string At(const std::string& path, std::size_t line, const std::string& text) {
  return path + ":" + std::to_string(line) + ": " + text;
}

// Cuts blanks and tabs only. A CR would stay, which is why ParseText drops it from the line end
// first.
std::string Trimmed(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  const std::size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

// Text is what a person writes: no NUL and no control characters but TAB, CR, LF and FF.
bool LooksLikeText(const std::string& bytes) {
  for (const char c : bytes) {
    // Taken as unsigned, so that bytes from 0x80 up count as text; as a signed char they would be
    // negative and fall below 0x20.
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 && c != '\t' && c != '\r' && c != '\n' && c != '\f') return false;
  }
  return true;
}

std::string ChecksOf(const std::string& path, std::size_t line, const Settings& settings) {
  const std::string message = PreferenceCheckMessage(settings);
  return message.empty() ? "" : At(path, line, message);
}

// Needs at least kSettingsFileSize bytes, which ParsePreferenceFile has checked before the copy.
// The decoded settings are returned even when a check fails, so the caller has to look at error
// first.
PreferenceFileRead ParseRecord(const std::string& path, const std::string& bytes) {
  PreferenceFileRead read;
  SettingsBytes fields{};
  std::memcpy(fields.data(), bytes.data(), fields.size());
  read.settings = DecodeSettings(fields);
  const std::string message = PreferenceCheckMessage(read.settings);
  if (!message.empty()) {
    std::string named;
    for (const std::string& field : FieldsAtFault(read.settings)) {
      named += (named.empty() ? "" : ", ") + field + "=" + GetSettingsField(read.settings, field);
    }
    read.error = At(path, 1, named.empty() ? message : named + ": " + message);
  }
  return read;
}

// Starts from the defaults and applies the lines in order, stopping at the first one it can't
// take. The checks run only after the last line, so fields that depend on each other, such as
// leftm and rightm, may stand in either order.
PreferenceFileRead ParseText(const std::string& path, const std::string& bytes) {
  PreferenceFileRead read;
  read.text = true;
  std::map<std::string, std::size_t> lineOf;
  std::size_t number = 0;
  std::size_t at = 0;
  while (at < bytes.size()) {
    std::size_t end = bytes.find('\n', at);
    if (end == std::string::npos) end = bytes.size();
    std::string line = bytes.substr(at, end - at);
    at = end + 1;
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::string content = Trimmed(line);
    if (content.empty() || content[0] == '#') continue;
    // The first '=' divides the line, so a value may hold further ones.
    const std::size_t eq = line.find('=');
    if (eq == std::string::npos) {
      read.error = At(path, number, "expected NAME=VALUE, not \"" + content + "\"");
      return read;
    }
    const std::string name = Trimmed(line.substr(0, eq));
    const std::string raw = line.substr(eq + 1);
    std::string value = Trimmed(raw);
    // Trimming would lose a value that is itself a blank: "filler= " leaves raw as one blank and
    // gets it back here, while "scratch=" has an empty raw and stays empty.
    if (value.empty() && !raw.empty()) value = " ";
    if (const std::string error = SetSettingsField(read.settings, name, value); !error.empty()) {
      read.error = At(path, number, error);
      return read;
    }
    // A name given twice keeps the later line, which is also the one whose value is in force.
    lineOf[name] = number;
  }
  if (PreferenceCheckMessage(read.settings).empty()) return read;
  // The check is said at the line of the field at fault named last in the file.
  std::size_t line = 1;
  for (const std::string& field : FieldsAtFault(read.settings)) {
    if (const auto named = lineOf.find(field); named != lineOf.end() && named->second > line)
      line = named->second;
  }
  read.error = ChecksOf(path, line, read.settings);
  return read;
}

}  // namespace

// Runs the store's own checks on a copy of the settings, with the messages caught in a string
// instead of shown, so the words are those of ValidateSettings.
std::string PreferenceCheckMessage(const Settings& settings) {
  Interaction interaction;
  std::ostringstream messages;
  interaction.interactive = false;
  interaction.console = &messages;
  const ProgramFiles files;
  SettingsStore store(interaction, files);
  store.settings = settings;
  if (store.ValidateSettings()) return "";
  std::string text = messages.str();
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  // An empty result means that every check passed, so a failure without words still needs some
  // text.
  return text.empty() ? "invalid preferences" : text;
}

// Puts one field at a time back to its default in a copy and runs the checks again. The result can
// be empty although a check fails, when no single field changes the message.
std::vector<std::string> FieldsAtFault(const Settings& settings) {
  std::vector<std::string> fields;
  const std::string message = PreferenceCheckMessage(settings);
  if (message.empty()) return fields;
  const Settings defaults;
  for (const std::string& name : SettingsFieldNames()) {
    const std::string standard = GetSettingsField(defaults, name);
    if (GetSettingsField(settings, name) == standard) continue;
    Settings probe = settings;
    SetSettingsField(probe, name, standard);
    // A pass and the message of a later check both count as a change.
    if (PreferenceCheckMessage(probe) != message) fields.push_back(name);
  }
  return fields;
}

PreferenceFileRead ParsePreferenceFile(const std::string& path, const std::string& bytes) {
  // The record is tried first, so a long text beginning with "3.00" is read as a record too. A
  // shorter file with that start goes on to the text test.
  if (bytes.size() >= kSettingsFileSize && bytes.compare(0, 4, "3.00") == 0) return ParseRecord(path, bytes);
  // An empty file counts as text without lines and yields the defaults.
  if (LooksLikeText(bytes)) return ParseText(path, bytes);
  PreferenceFileRead read;
  read.error = At(path, 1,
                  "not a preference file: neither a " + std::to_string(kSettingsFileSize) +
                      "-byte record of version 3.00 nor lines of NAME=VALUE");
  return read;
}

PreferenceFileRead ReadPreferenceFile(const std::string& path) {
  std::string bytes;
  // Cleared so that an error left from an earlier call is not reported as this one's.
  errno = 0;
  if (!ReadAll(path, bytes)) {
    PreferenceFileRead read;
    read.unreadable = true;
    read.error = At(path, 1, std::string("cannot read: ") + std::strerror(errno != 0 ? errno : EIO));
    return read;
  }
  return ParsePreferenceFile(path, bytes);
}

}  // namespace pastel
