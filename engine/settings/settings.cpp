// The preferences record: its defaults, the checks a changed record must pass, and access to
// its fields by name.
#include "engine/settings/settings.h"

#include <charconv>
#include <string>

#include "services/interaction.h"

namespace pastel {

namespace {

// Letters compared without regard to case, the shorter text padded with blanks.
bool SameText(std::string_view a, std::string_view b) {
  // Positions behind the shorter text read as blanks, so ".pas" equals ".PAS  ".
  const std::size_t n = a.size() > b.size() ? a.size() : b.size();
  for (std::size_t i = 0; i < n; ++i) {
    char ca = i < a.size() ? a[i] : ' ';
    char cb = i < b.size() ? b[i] : ' ';
    if (ca >= 'a' && ca <= 'z') ca = static_cast<char>(ca - 'a' + 'A');
    if (cb >= 'a' && cb <= 'z') cb = static_cast<char>(cb - 'a' + 'A');
    if (ca != cb) return false;
  }
  return true;
}

constexpr std::uint16_t kErrorOK = Error | mfOKButton;

}  // namespace

// The rows are placed by block kind, the same index that ForEachField and the record use. The
// array starts out all false, so a kind without a row here would have every flag off.
std::array<BlockLayout, kBlockKinds> Settings::DefaultBlocks() {
  // Element order: blockspbefore, blockspafter, blocknlbefore, blocknlafter, blockbefore,
  // blockafter, blockindent.
  std::array<BlockLayout, kBlockKinds> blocks{};
  blocks[loops] = {false, false, true, false, false, false, true};
  blocks[subprograms] = {false, false, true, false, true, true, true};
  blocks[declarations] = {false, false, true, true, true, true, true};
  blocks[caseblock] = {false, false, true, false, false, false, true};
  // Read against the order above: blocknlbefore, blocknlafter and blockindent are on, the other
  // four off.
  blocks[beginend] = {false, false, true, true, false, false, true};
  return blocks;
}

// Blank, dot, path separators and bytes beyond ASCII are refused. CheckExtension relies on this to
// turn down a second dot or a blank inside an extension.
bool IsFileNameChar(char c) {
  if (c >= 'A' && c <= 'Z') return true;
  if (c >= 'a' && c <= 'z') return true;
  if (c >= '0' && c <= '9') return true;
  switch (c) {
    case '$':
    case '%':
    case '`':
    case '-':
    case '@':
    case '{':
    case '}':
    case '~':
    case '\'':
    case '!':
    case '#':
    case '(':
    case ')':
    case '&':
      return true;
    default:
      return false;
  }
}

SettingsStore::SettingsStore(Interaction& interaction, const ProgramFiles& files)
    : interaction_(interaction), files_(files) {}

// Changes settings alone; acceptedsettings keeps its old value until the caller copies it, as
// LoadSettings does.
void SettingsStore::SetDefaults() {
  settings = Settings{};
}

// Returns true when the check fails, after showing the message; both ends belong to the range. If
// high lies below low, every value fails.
bool SettingsStore::CheckRange(const std::string& name, int low, int value, int high) {
  if (value >= low && value <= high) return false;
  interaction_.ShowMessage(name + " out of range (" + std::to_string(low) + "," + std::to_string(high) + ")",
                           kErrorOK, cmOK);
  return true;
}

// True means failed here as well, so the checks can be chained in ValidateSettings.
bool SettingsStore::CheckCondition(const std::string& name, bool holds) {
  if (holds) return false;
  interaction_.ShowMessage(name + " -- condition failed", kErrorOK, cmOK);
  return true;
}

// Returns true for a bad extension. ".bak" passes, "" and "bak" lack the dot, ".a b" fails on its
// blank, and ".PAS" is refused in any case. A dot alone passes, since the loop then has nothing to
// test.
bool SettingsStore::CheckExtension(const std::string& text) {
  bool good = !text.empty() && text[0] == '.';
  for (std::size_t i = 1; good && i < text.size(); ++i) good = IsFileNameChar(text[i]);
  if (good && SameText(text, ".pas")) good = false;
  if (good) return false;
  interaction_.ShowMessage(text + " -- bad file extension", kErrorOK, cmOK);
  return true;
}

// Checks settings as it stands and changes none of its fields. The order of the checks is part of
// the result: only the first failure is shown and named in failedField, and FieldsAtFault compares
// that message between runs.
bool SettingsStore::ValidateSettings() {
  const Settings& s = settings;
  failedField.clear();
  // Each check in turn; the first that fails names its preference.
  const auto failed = [this](bool fails, const char* field) {
    // The check has already run and shown its message when this is called, because it is evaluated
    // as the argument.
    if (fails) failedField = field;
    return fails;
  };
  // The upper end is the right margin itself: leftm 10 with rightm 5 gives "Left Margin out of
  // range (0,5)".
  if (failed(CheckRange("Left Margin", 0, s.leftm, s.rightm), "leftm")) return false;
  if (failed(CheckRange("Indent spaces", 0, s.indent, 10), "indent")) return false;
  if (failed(CheckRange("Line Wrap spaces", 0, s.wrap, 20), "wrap")) return false;
  // The comparison is strict: leftm 0 and Minll 40 fail with rightm 40 and pass with 41. The sum
  // is made in int, so two large 16-bit values don't wrap.
  if (failed(CheckCondition("Left margin + Minimum Line Length < Right Margin", s.leftm + s.Minll < s.rightm),
             "Minll")) {
    return false;
  }
  // Needed besides the sum above, which a negative Minll would pass easily.
  if (failed(CheckCondition("Minimum Line Length > 0", s.Minll > 0), "Minll")) return false;
  // Together with the checks before it this leaves rightm between 2 and 127.
  if (failed(CheckCondition("Right margin < 128", s.rightm < 128), "rightm")) return false;
  if (failed(CheckExtension(s.scratch), "scratch")) return false;
  // The preference is a single character, so it is filled up to a whole extension to go through
  // the same check: 'B' is tested as ".Bxx", and a dot or a blank fails.
  if (failed(CheckExtension(std::string(".") + s.backupext + "xx"), "backupext")) return false;
  return true;
}

// ---------------------------------------------------------------------------------------------
// Fields by name.

namespace {

// Has to agree with kStringLength in preference_file.cpp; if it were larger, a value accepted here
// would be cut when the record is saved.
constexpr std::size_t kStringField = 10;

// The order has to be that of the block kind values, because one index picks both the name here
// and the row in block.
constexpr const char* kBlockKindNames[kBlockKinds] = {"loops", "subprograms", "declarations", "caseblock",
                                                      "beginend"};

// Calls visit(name, member) for every field in record order; S is Settings or const Settings.
template <class S, class Visit>
void ForEachField(S& s, Visit&& visit) {
  // The members have different types, so visit must accept each of them; ParseInto and FormatField
  // do this by overloads. A field left out of this list can be neither set nor read by name, and
  // FieldsAtFault can't blame it.
  visit("version", s.version);
  visit("indent", s.indent);
  visit("wrap", s.wrap);
  visit("rightm", s.rightm);
  visit("leftm", s.leftm);
  visit("Minll", s.Minll);
  visit("breakline", s.breakline);
  visit("filler", s.filler);
  visit("upcasegoto", s.upcasegoto);
  visit("blankwith", s.blankwith);
  visit("keepblank", s.keepblank);
  visit("wrappunct", s.wrappunct);
  visit("blankafterwrap", s.blankafterwrap);
  visit("padfunc", s.padfunc);
  visit("reservedirectives", s.reservedirectives);
  visit("identcase", s.identcase);
  visit("usedict", s.usedict);
  visit("promptnew", s.promptnew);
  visit("reservedcase", s.reservedcase);
  visit("scratch", s.scratch);
  visit("backupext", s.backupext);
  visit("skipinterface", s.skipinterface);
  visit("markplusc", s.markplusc);
  visit("markminusc", s.markminusc);
  visit("verbatimstart", s.verbatimstart);
  visit("verbatimend", s.verbatimend);
  visit("sparith", s.sparith);
  visit("spcompare", s.spcompare);
  visit("sprange", s.sprange);
  visit("spbeforeassign", s.spbeforeassign);
  visit("spbeforecolon", s.spbeforecolon);
  visit("spbeforesemi", s.spbeforesemi);
  visit("spbeforecomma", s.spbeforecomma);
  visit("spafterassign", s.spafterassign);
  visit("spaftercolon", s.spaftercolon);
  visit("spaftersemi", s.spaftersemi);
  visit("spaftercomma", s.spaftercomma);
  for (int k = 0; k < kBlockKinds; ++k) {
    // Block fields get two-part names, such as "loops.blockindent".
    const std::string kind = std::string(kBlockKindNames[k]) + ".";
    auto& row = s.block[static_cast<std::size_t>(k)];
    visit(kind + "blockspbefore", row.blockspbefore);
    visit(kind + "blockspafter", row.blockspafter);
    visit(kind + "blocknlbefore", row.blocknlbefore);
    visit(kind + "blocknlafter", row.blocknlafter);
    visit(kind + "blockbefore", row.blockbefore);
    visit(kind + "blockafter", row.blockafter);
    visit(kind + "blockindent", row.blockindent);
  }
  visit("ifblankbefore", s.ifblankbefore);
  visit("ifblankafter", s.ifblankafter);
  visit("ifindent", s.ifindent);
  visit("thennlbefore", s.thennlbefore);
  visit("thennlafter", s.thennlafter);
  visit("thenindent", s.thenindent);
  visit("elsenlbefore", s.elsenlbefore);
  visit("elsenlafter", s.elsenlafter);
  visit("elseindent", s.elseindent);
}

// Unlike SameText this doesn't pad, so "true " is not "true".
bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char ca = a[i];
    char cb = b[i];
    if (ca >= 'A' && ca <= 'Z') ca = static_cast<char>(ca - 'A' + 'a');
    if (cb >= 'A' && cb <= 'Z') cb = static_cast<char>(cb - 'A' + 'a');
    if (ca != cb) return false;
  }
  return true;
}

// Parses a whole decimal number into [low, high]; false when text is not one.
bool ParseNumber(std::string_view text, long low, long high, long& out) {
  long value = 0;
  const char* first = text.data();
  const char* last = text.data() + text.size();
  // from_chars takes a minus sign but no plus, so a leading plus is stepped over: "+5" gives 5.
  if (first != last && *first == '+') ++first;
  const auto [end, ec] = std::from_chars(first, last, value);
  // The whole text has to be used up, so "12x" fails although 12 was read; a number too large for
  // long fails through ec.
  if (ec != std::errc() || end != last || first == last) return false;
  if (value < low || value > high) return false;
  out = value;
  return true;
}

// The position is the stored value: "Cap" stands at 2 and is written to the field as 2.
constexpr const char* kCaseModeNames[] = {"Upper", "Lower", "Cap", "AsIs"};

// Each ParseInto returns "" or the middle part of a message, which SetSettingsField completes with
// the name and the value. The field is written only when the value is good.
std::string ParseInto(std::array<char, 4>& field, std::string_view value) {
  if (value.size() != 4) return "needs exactly 4 characters";
  for (std::size_t i = 0; i < 4; ++i) field[i] = value[i];
  return "";
}

std::string ParseInto(std::int16_t& field, std::string_view value) {
  // Parsed as long, so that 40000 is refused by the range instead of wrapping in the 16-bit field.
  long number = 0;
  if (!ParseNumber(value, -32768, 32767, number)) return "needs a whole number from -32768 to 32767";
  field = static_cast<std::int16_t>(number);
  return "";
}

std::string ParseInto(bool& field, std::string_view value) {
  if (value == "1" || EqualsIgnoringCase(value, "true")) {
    field = true;
  } else if (value == "0" || EqualsIgnoringCase(value, "false")) {
    field = false;
  } else {
    return "needs 0, 1, true or false";
  }
  return "";
}

std::string ParseInto(char& field, std::string_view value) {
  // A single character stands for itself, even a digit or '#': "7" is the character 7, not code 7.
  // Only longer values are read as a code, so "#32" is a blank.
  if (value.size() == 1) {
    field = value[0];
    return "";
  }
  long code = 0;
  if (value.size() > 1 && value[0] == '#' && ParseNumber(value.substr(1), 0, 255, code)) {
    field = static_cast<char>(static_cast<unsigned char>(code));
    return "";
  }
  return "needs one character or #code (0 to 255)";
}

// Names are tried before numbers. Numbers above 3 have no name but are accepted, so that whatever
// FormatField prints for a record can be read back.
std::string ParseInto(CaseMode& field, std::string_view value) {
  for (std::size_t i = 0; i < 4; ++i) {
    if (EqualsIgnoringCase(value, kCaseModeNames[i])) {
      field = static_cast<CaseMode>(i);
      return "";
    }
  }
  long number = 0;
  if (!ParseNumber(value, 0, 65535, number))
    return "needs Upper, Lower, Cap, AsIs or a number from 0 to 65535";
  field = static_cast<CaseMode>(number);
  return "";
}

std::string ParseInto(std::string& field, std::string_view value) {
  // Longer text is refused rather than cut; the count is in bytes, as in the record.
  if (value.size() > kStringField) return "needs at most 10 characters";
  field.assign(value);
  return "";
}

// The four characters have no closing NUL, so the string is built from the range.
std::string FormatField(const std::array<char, 4>& field) {
  return std::string(field.begin(), field.end());
}
std::string FormatField(std::int16_t field) {
  return std::to_string(field);
}
std::string FormatField(bool field) {
  return field ? "1" : "0";
}
std::string FormatField(char field) {
  const unsigned char code = static_cast<unsigned char>(field);
  // A blank is written as "#32", because a bare one would vanish where ApplySettingsText splits
  // its text. A '#' is printed as itself and reads back through the one-character case.
  if (code > ' ' && code < 127) return std::string(1, field);
  return "#" + std::to_string(code);
}
std::string FormatField(CaseMode field) {
  const unsigned value = field;
  if (value < 4) return kCaseModeNames[value];
  return std::to_string(value);
}
std::string FormatField(const std::string& field) {
  return field;
}

}  // namespace

// The Settings object only provides members to walk over; its values are ignored.
std::vector<std::string> SettingsFieldNames() {
  std::vector<std::string> names;
  const Settings s;
  ForEachField(s, [&](const std::string& name, const auto&) { names.push_back(name); });
  return names;
}

// Names are compared exactly, so "Minll" is found and "minll" is not. This tests only the form of
// the value; ranges and dependencies between fields are left to ValidateSettings.
std::string SetSettingsField(Settings& s, std::string_view name, std::string_view value) {
  bool found = false;
  std::string error;
  // The work is done on a copy, so s stays as it was on any error.
  Settings changed = s;
  ForEachField(changed, [&](const std::string& fieldName, auto& field) {
    // The walk can't be ended early, so after the match the remaining calls do nothing.
    if (found || fieldName != name) return;
    found = true;
    error = ParseInto(field, value);
  });
  if (!found) return "unknown field " + std::string(name);
  // For indent and "x" this gives: indent needs a whole number from -32768 to 32767, not "x".
  if (!error.empty()) return std::string(name) + " " + error + ", not \"" + std::string(value) + "\"";
  s = changed;
  return "";
}

// An unknown name gives "", which looks the same as a string field that is empty.
std::string GetSettingsField(const Settings& s, std::string_view name) {
  std::string text;
  ForEachField(s, [&](const std::string& fieldName, const auto& field) {
    if (fieldName == name) text = FormatField(field);
  });
  return text;
}

// Takes pairs divided by white space, as in "indent=4 wrap=2". It stops at the first bad pair, and
// the pairs before it stay applied to s. No value can hold a blank here; a character field takes
// "#32" instead.
std::string ApplySettingsText(Settings& s, std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    while (pos < text.size() &&
           (text[pos] == ' ' || text[pos] == '\t' || text[pos] == '\n' || text[pos] == '\r')) {
      ++pos;
    }
    if (pos >= text.size()) break;
    std::size_t end = pos;
    while (end < text.size() && text[end] != ' ' && text[end] != '\t' && text[end] != '\n' &&
           text[end] != '\r') {
      ++end;
    }
    const std::string_view pair = text.substr(pos, end - pos);
    const std::size_t eq = pair.find('=');
    if (eq == std::string_view::npos) return "expected field=value, not \"" + std::string(pair) + "\"";
    // The value begins after the first '=' and may be empty: "scratch=" clears the field.
    if (std::string error = SetSettingsField(s, pair.substr(0, eq), pair.substr(eq + 1)); !error.empty()) {
      return error;
    }
    pos = end;
  }
  return "";
}

}  // namespace pastel
