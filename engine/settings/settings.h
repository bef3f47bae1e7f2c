// The preferences record, its defaults and validation, and the 141-byte preference file.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pastel {

class Interaction;
class ProgramFiles;

// Stored as 16 bits; a value outside 0..3 behaves like AsIs.
enum CaseMode : std::uint16_t { Upper = 0, Lower = 1, Cap = 2, AsIs = 3 };

enum BlockKind : int { loops = 0, subprograms = 1, declarations = 2, caseblock = 3, beginend = 4 };
constexpr int kBlockKinds = 5;

// One row of the block-structure preferences.
struct BlockLayout {
  bool blockspbefore = false;
  bool blockspafter = false;
  bool blocknlbefore = false;
  bool blocknlafter = false;
  bool blockbefore = false;
  bool blockafter = false;
  bool blockindent = false;

  bool operator==(const BlockLayout&) const = default;
};

// Field order is the order of the preference file.
struct Settings {
  std::array<char, 4> version{'3', '.', '0', '0'};
  std::int16_t indent = 2;
  std::int16_t wrap = 3;
  std::int16_t rightm = 80;
  std::int16_t leftm = 0;
  std::int16_t Minll = 30;
  bool breakline = true;
  char filler = '-';
  bool upcasegoto = true;
  bool blankwith = false;
  bool keepblank = false;
  bool wrappunct = true;
  bool blankafterwrap = false;
  bool padfunc = false;
  bool reservedirectives = true;
  CaseMode identcase = AsIs;
  bool usedict = false;
  bool promptnew = true;
  CaseMode reservedcase = Lower;
  std::string scratch = ".PTL";  // at most 10 characters
  char backupext = '~';
  bool skipinterface = true;
  std::string markplusc = "{+c}";
  std::string markminusc = "{-c}";
  std::string verbatimstart = "{+e}";
  std::string verbatimend = "{-e}";
  bool sparith = true;
  bool spcompare = true;
  bool sprange = true;
  bool spbeforeassign = true;
  bool spbeforecolon = false;
  bool spbeforesemi = false;
  bool spbeforecomma = false;
  bool spafterassign = true;
  bool spaftercolon = true;
  bool spaftersemi = true;
  bool spaftercomma = true;
  std::array<BlockLayout, kBlockKinds> block = DefaultBlocks();
  bool ifblankbefore = false;
  bool ifblankafter = false;
  bool ifindent = true;
  bool thennlbefore = true;
  bool thennlafter = true;
  bool thenindent = true;
  bool elsenlbefore = true;
  bool elsenlafter = true;
  bool elseindent = true;

  bool operator==(const Settings&) const = default;

  static std::array<BlockLayout, kBlockKinds> DefaultBlocks();
};

constexpr std::size_t kSettingsFileSize = 141;
using SettingsBytes = std::array<std::uint8_t, kSettingsFileSize>;

// The byte layout of the preference file.
SettingsBytes EncodeSettings(const Settings& s);
Settings DecodeSettings(const SettingsBytes& bytes);

// True when c may stand in a file extension.
bool IsFileNameChar(char c);

// Preference fields by name, for tools and test drivers that describe a preference set as
// field=value text. Names are the member names in record order ("version", "indent", ...);
// the block rows are "<kind>.<element>", for example "loops.blockindent".
std::vector<std::string> SettingsFieldNames();
// Sets one field from its text: integers in decimal (signed 16-bit), booleans 0/1/true/false,
// CaseMode as Upper/Lower/Cap/AsIs or a number (numbers beyond 3 are kept as they are), a
// character as itself or as #code, strings of at most 10 characters, version of exactly 4.
// Returns "" on success, otherwise why the value was refused (the record is then unchanged).
std::string SetSettingsField(Settings& s, std::string_view name, std::string_view value);
// The text of one field in the form SetSettingsField accepts; "" for an unknown name.
std::string GetSettingsField(const Settings& s, std::string_view name);
// Applies name=value pairs separated by blanks, in order. Returns "" or the reason the first
// bad pair was refused (pairs before it stay applied).
std::string ApplySettingsText(Settings& s, std::string_view text);

// The settings in force and the last accepted record, with the operations on them.
class SettingsStore {
 public:
  SettingsStore(Interaction& interaction, const ProgramFiles& files);

  void SetDefaults();
  // Shows the message of the first failing check; true when all pass.
  bool ValidateSettings();
  // Each returns true when its check fails, after showing the message.
  bool CheckRange(const std::string& name, int low, int value, int high);
  bool CheckCondition(const std::string& name, bool holds);
  bool CheckExtension(const std::string& text);

  // Fills settings from PASTEL.INI, or with the defaults; refreshes acceptedsettings. A record
  // that fails the preference checks is not used: the last accepted record (the defaults, before
  // any was accepted) stays in force and refusal says why. Nothing is shown here; the caller
  // says the refusal (see Engine::ApplySettings). The file is left as it is.
  void LoadSettings();
  // Validates; refuses (restoring acceptedsettings) or accepts and writes PASTEL.INI.
  void SaveSettings();
  // Reads PASTEL.INI again: when it holds a record other than the one this program last read
  // or wrote (another instance saved its preferences meanwhile), that record becomes the one in
  // force and the last accepted one; returns whether it did. A missing or unreadable file, or
  // the record last seen, changes nothing (the preferences in memory may be newer when the
  // last save could not write the file). A new record that fails the preference checks changes
  // nothing either, and refusal says why.
  bool RefreshSettings();

  Settings settings;
  Settings acceptedsettings;
  // The preference of the first check that ValidateSettings found failing (a field name of
  // SettingsFieldNames), empty when all passed.
  std::string failedField;
  // Why the record the last LoadSettings or RefreshSettings read was not used, naming the file
  // and the fields at fault ("Preferences in PATH not used: leftm=32767: Left Margin out of range
  // (0,80)"); empty when it was used or there was none.
  std::string refusal;

 private:
  std::optional<SettingsBytes> known_;  // the record last read from or written to the file
  Interaction& interaction_;
  const ProgramFiles& files_;
};

}  // namespace pastel
