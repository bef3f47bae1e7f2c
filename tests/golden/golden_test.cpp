// Golden-file tests of the formatter's layout.
//
// Every tests/golden/cases/<name>.pas is formatted in memory with the preferences named in its
// first line, a comment such as
//     { prefs: keepblank=1 rightm=60 identcase=Cap loops.blockindent=0 filler=#9 }
// (or the same inside "(*" and "*)" when a value holds a brace; a character field given as #n
// holds the character of code n), and the result is compared with <name>.expected. An expected file whose text is "ABORT: <report>" says that the run must abort
// with exactly that report. Besides the comparison every case checks that the expected output
// formats to itself and that it is the same program as the input. A case whose second run
// legitimately differs says so in a comment "{ second-run: differs because ... }".
//
// On a mismatch the actual output is written to <build>/golden-actual/<name>.actual. With the
// environment variable PASTEL_UPDATE_GOLDEN=1 the .expected files are rewritten instead.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "engine/engine.h"
#include "engine/settings/settings.h"
#include "services/files.h"
#include "runctl/meaning/meaning.h"

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kAbortPrefix = "ABORT: ";
constexpr std::string_view kSecondRunMarker = "second-run:";

fs::path CasesDir() {
  return fs::path(PASTEL_SOURCE_DIR) / "tests" / "golden" / "cases";
}

// The build directory is the parent of the program directory.
fs::path ActualDir() {
  return fs::path(PASTEL_BIN_DIR).parent_path() / "golden-actual";
}

bool UpdateRequested() {
  const char* v = std::getenv("PASTEL_UPDATE_GOLDEN");
  return v != nullptr && std::string_view(v) == "1";
}

std::string ReadWholeFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteWholeFile(const fs::path& path, std::string_view text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

// ---------------------------------------------------------------------------------------------
// The preferences comment.

using FieldSetter = std::function<bool(pastel::Settings&, std::string_view)>;

bool ParseInt(std::string_view text, long& value) {
  if (text.empty()) return false;
  std::string copy(text);
  char* end = nullptr;
  value = std::strtol(copy.c_str(), &end, 10);
  return end != nullptr && *end == '\0';
}

FieldSetter BoolField(bool pastel::Settings::*member) {
  return [member](pastel::Settings& s, std::string_view v) {
    if (v == "1" || v == "true" || v == "on") {
      s.*member = true;
    } else if (v == "0" || v == "false" || v == "off") {
      s.*member = false;
    } else {
      return false;
    }
    return true;
  };
}

FieldSetter IntField(std::int16_t pastel::Settings::*member) {
  return [member](pastel::Settings& s, std::string_view v) {
    long n = 0;
    if (!ParseInt(v, n) || n < -32768 || n > 32767) return false;
    s.*member = static_cast<std::int16_t>(n);
    return true;
  };
}

// One character, or #n for the character with code n (a TAB or other control character, which
// the prefs line cannot hold as it stands).
FieldSetter CharField(char pastel::Settings::*member) {
  return [member](pastel::Settings& s, std::string_view v) {
    long code = 0;
    if (v.size() > 1 && v[0] == '#' && ParseInt(v.substr(1), code) && code >= 0 && code <= 255) {
      s.*member = static_cast<char>(code);
      return true;
    }
    if (v.size() != 1) return false;
    s.*member = v[0];
    return true;
  };
}

FieldSetter StringField(std::string pastel::Settings::*member) {
  return [member](pastel::Settings& s, std::string_view v) {
    s.*member = std::string(v);
    return true;
  };
}

// A case mode by name, or by its stored number (any number, so that values outside 0..3 can be
// tried).
FieldSetter CaseField(pastel::CaseMode pastel::Settings::*member) {
  return [member](pastel::Settings& s, std::string_view v) {
    static const std::map<std::string_view, pastel::CaseMode> names = {
        {"Upper", pastel::Upper}, {"Lower", pastel::Lower}, {"Cap", pastel::Cap}, {"AsIs", pastel::AsIs}};
    if (auto it = names.find(v); it != names.end()) {
      s.*member = it->second;
      return true;
    }
    long n = 0;
    if (!ParseInt(v, n) || n < 0 || n > 65535) return false;
    s.*member = static_cast<pastel::CaseMode>(n);
    return true;
  };
}

FieldSetter BlockField(int kind, bool pastel::BlockLayout::*member) {
  return [kind, member](pastel::Settings& s, std::string_view v) {
    pastel::BlockLayout& row = s.block[static_cast<std::size_t>(kind)];
    if (v == "1" || v == "true" || v == "on") {
      row.*member = true;
    } else if (v == "0" || v == "false" || v == "off") {
      row.*member = false;
    } else {
      return false;
    }
    return true;
  };
}

const std::map<std::string, FieldSetter>& SettingFields() {
  using S = pastel::Settings;
  static const std::map<std::string, FieldSetter> fields = [] {
    std::map<std::string, FieldSetter> f;
    f["version"] = [](S& s, std::string_view v) {
      if (v.size() != 4) return false;
      std::copy(v.begin(), v.end(), s.version.begin());
      return true;
    };
    f["indent"] = IntField(&S::indent);
    f["wrap"] = IntField(&S::wrap);
    f["rightm"] = IntField(&S::rightm);
    f["leftm"] = IntField(&S::leftm);
    f["Minll"] = IntField(&S::Minll);
    f["breakline"] = BoolField(&S::breakline);
    f["filler"] = CharField(&S::filler);
    f["upcasegoto"] = BoolField(&S::upcasegoto);
    f["blankwith"] = BoolField(&S::blankwith);
    f["keepblank"] = BoolField(&S::keepblank);
    f["wrappunct"] = BoolField(&S::wrappunct);
    f["blankafterwrap"] = BoolField(&S::blankafterwrap);
    f["padfunc"] = BoolField(&S::padfunc);
    f["reservedirectives"] = BoolField(&S::reservedirectives);
    f["identcase"] = CaseField(&S::identcase);
    f["usedict"] = BoolField(&S::usedict);
    f["promptnew"] = BoolField(&S::promptnew);
    f["reservedcase"] = CaseField(&S::reservedcase);
    f["scratch"] = StringField(&S::scratch);
    f["backupext"] = CharField(&S::backupext);
    f["skipinterface"] = BoolField(&S::skipinterface);
    f["markplusc"] = StringField(&S::markplusc);
    f["markminusc"] = StringField(&S::markminusc);
    f["verbatimstart"] = StringField(&S::verbatimstart);
    f["verbatimend"] = StringField(&S::verbatimend);
    f["sparith"] = BoolField(&S::sparith);
    f["spcompare"] = BoolField(&S::spcompare);
    f["sprange"] = BoolField(&S::sprange);
    f["spbeforeassign"] = BoolField(&S::spbeforeassign);
    f["spbeforecolon"] = BoolField(&S::spbeforecolon);
    f["spbeforesemi"] = BoolField(&S::spbeforesemi);
    f["spbeforecomma"] = BoolField(&S::spbeforecomma);
    f["spafterassign"] = BoolField(&S::spafterassign);
    f["spaftercolon"] = BoolField(&S::spaftercolon);
    f["spaftersemi"] = BoolField(&S::spaftersemi);
    f["spaftercomma"] = BoolField(&S::spaftercomma);
    f["ifblankbefore"] = BoolField(&S::ifblankbefore);
    f["ifblankafter"] = BoolField(&S::ifblankafter);
    f["ifindent"] = BoolField(&S::ifindent);
    f["thennlbefore"] = BoolField(&S::thennlbefore);
    f["thennlafter"] = BoolField(&S::thennlafter);
    f["thenindent"] = BoolField(&S::thenindent);
    f["elsenlbefore"] = BoolField(&S::elsenlbefore);
    f["elsenlafter"] = BoolField(&S::elsenlafter);
    f["elseindent"] = BoolField(&S::elseindent);

    const std::pair<const char*, int> rows[] = {{"loops", pastel::loops},
                                                {"subprograms", pastel::subprograms},
                                                {"declarations", pastel::declarations},
                                                {"caseblock", pastel::caseblock},
                                                {"beginend", pastel::beginend}};
    const std::pair<const char*, bool pastel::BlockLayout::*> elements[] = {
        {"blockspbefore", &pastel::BlockLayout::blockspbefore},
        {"blockspafter", &pastel::BlockLayout::blockspafter},
        {"blocknlbefore", &pastel::BlockLayout::blocknlbefore},
        {"blocknlafter", &pastel::BlockLayout::blocknlafter},
        {"blockbefore", &pastel::BlockLayout::blockbefore},
        {"blockafter", &pastel::BlockLayout::blockafter},
        {"blockindent", &pastel::BlockLayout::blockindent}};
    for (const auto& [row, kind] : rows) {
      for (const auto& [element, member] : elements) {
        f[std::string(row) + "." + element] = BlockField(kind, member);
      }
    }
    return f;
  }();
  return fields;
}

// Reads the preferences of a case from the comment on its first line. Returns an empty string
// on success, otherwise what is wrong.
std::string ParsePrefs(std::string_view input, pastel::Settings& settings) {
  settings = pastel::Settings{};
  std::string_view first = input.substr(0, input.find('\n'));
  std::size_t at = first.find("prefs:");
  if (at == std::string_view::npos) return "the first line holds no \"prefs:\" comment";
  std::string_view rest = first.substr(at + 6);
  std::size_t close = std::string_view::npos;
  if (first.substr(0, at).find("(*") != std::string_view::npos) {
    close = rest.rfind("*)");
  } else if (first.substr(0, at).find('{') != std::string_view::npos) {
    close = rest.rfind('}');
  }
  if (close == std::string_view::npos) return "the prefs comment is not closed on its line";
  std::istringstream words{std::string(rest.substr(0, close))};
  std::string word;
  while (words >> word) {
    if (word == "defaults") continue;
    std::size_t eq = word.find('=');
    if (eq == std::string::npos) return "no '=' in \"" + word + "\"";
    std::string name = word.substr(0, eq);
    auto it = SettingFields().find(name);
    if (it == SettingFields().end()) return "unknown preference \"" + name + "\"";
    if (!it->second(settings, std::string_view(word).substr(eq + 1))) {
      return "bad value in \"" + word + "\"";
    }
  }
  return "";
}

// ---------------------------------------------------------------------------------------------
// Comparison.

std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// Empty when equal; otherwise "file:line:column" of the first difference with both lines.
std::string FirstDifference(const fs::path& expectedFile, std::string_view expected,
                            std::string_view actual) {
  if (expected == actual) return "";
  std::vector<std::string_view> want = SplitLines(expected);
  std::vector<std::string_view> got = SplitLines(actual);
  std::size_t line = 0;
  while (line < want.size() && line < got.size() && want[line] == got[line]) ++line;
  std::size_t column = 0;
  std::string wantLine = "<end of file>";
  std::string gotLine = "<end of file>";
  if (line < want.size()) wantLine = std::string(want[line]);
  if (line < got.size()) gotLine = std::string(got[line]);
  if (line < want.size() && line < got.size()) {
    while (column < want[line].size() && column < got[line].size() &&
           want[line][column] == got[line][column]) {
      ++column;
    }
  }
  if (line >= want.size() && line >= got.size()) {
    // Same lines; the texts differ only in the final line end.
    wantLine = expected.ends_with('\n') ? "<line end>" : "<no line end>";
    gotLine = actual.ends_with('\n') ? "<line end>" : "<no line end>";
  }
  std::ostringstream out;
  out << expectedFile.string() << ":" << line + 1 << ":" << column + 1 << ": first difference\n"
      << "  expected: " << wantLine << "\n"
      << "  actual:   " << gotLine << "\n";
  return out.str();
}

// What a run produced, in the form of an expected file.
std::string AsGolden(const pastel::FormatResult& result) {
  if (result.kind != pastel::ErrorKind::No) return std::string(kAbortPrefix) + result.report + "\n";
  return result.output;
}

bool IsAbortGolden(std::string_view expected) {
  return expected.starts_with(kAbortPrefix);
}

// ---------------------------------------------------------------------------------------------
// Running the engine.

// A scratch program directory shared by all cases of this process; FormatText reads and writes
// no side files, but an engine needs a program directory.
const pastel::ProgramFiles& ScratchProgramFiles() {
  struct Scratch {
    Scratch() {
      fs::path base = fs::temp_directory_path() / "pastel-golden-XXXXXX";
      std::string pattern = base.string();
      if (mkdtemp(pattern.data()) != nullptr) dir = pattern;
      files.SetDirectory(dir.string() + "/");
    }
    ~Scratch() {
      std::error_code ec;
      if (!dir.empty()) fs::remove_all(dir, ec);
    }
    fs::path dir;
    pastel::ProgramFiles files;
  };
  static Scratch scratch;
  return scratch.files;
}

// Formats text with a fresh engine, so that no state of an earlier case leaks into this one.
pastel::FormatResult Format(std::string_view text, const pastel::Settings& settings) {
  pastel::Engine engine(ScratchProgramFiles());
  return pastel::FormatText(engine, text, settings);
}

// ---------------------------------------------------------------------------------------------
// The cases.

struct GoldenCase {
  std::string name;
  fs::path input;
  fs::path expected;
};

// gtest shows a parameter by this; the bytes of the record would tell nobody anything.
void PrintTo(const GoldenCase& c, std::ostream* os) {
  *os << c.name;
}

std::vector<GoldenCase> FindCases() {
  std::vector<GoldenCase> cases;
  std::error_code ec;
  for (const fs::directory_entry& entry : fs::directory_iterator(CasesDir(), ec)) {
    if (!entry.is_regular_file() || entry.path().extension() != ".pas") continue;
    fs::path expected = entry.path();
    expected.replace_extension(".expected");
    cases.push_back({entry.path().stem().string(), entry.path(), expected});
  }
  std::sort(cases.begin(), cases.end(),
            [](const GoldenCase& a, const GoldenCase& b) { return a.name < b.name; });
  return cases;
}

std::string CaseName(const testing::TestParamInfo<GoldenCase>& info) {
  std::string name = info.param.name;
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
}

// Everything one case needs, read once per test.
struct LoadedCase {
  std::string input;
  std::string expected;
  pastel::Settings settings;
  std::string prefsError;
  bool hasExpected = false;
};

LoadedCase Load(const GoldenCase& c) {
  LoadedCase loaded;
  loaded.input = ReadWholeFile(c.input);
  loaded.prefsError = ParsePrefs(loaded.input, loaded.settings);
  loaded.hasExpected = fs::exists(c.expected);
  if (loaded.hasExpected) loaded.expected = ReadWholeFile(c.expected);
  return loaded;
}

class GoldenTest : public testing::TestWithParam<GoldenCase> {};

// The input formats to the expected output, or aborts with the expected report.
TEST_P(GoldenTest, FormatsToExpected) {
  const GoldenCase& c = GetParam();
  LoadedCase loaded = Load(c);
  ASSERT_EQ(loaded.prefsError, "") << c.input.string();
  pastel::FormatResult result = Format(loaded.input, loaded.settings);
  std::string actual = AsGolden(result);

  if (UpdateRequested()) {
    if (!loaded.hasExpected || actual != loaded.expected) WriteWholeFile(c.expected, actual);
    return;
  }
  ASSERT_TRUE(loaded.hasExpected) << "missing " << c.expected.string();

  std::string difference;
  if (IsAbortGolden(loaded.expected)) {
    std::string_view want = std::string_view(loaded.expected).substr(kAbortPrefix.size());
    while (!want.empty() && (want.back() == '\n' || want.back() == '\r')) want.remove_suffix(1);
    if (result.kind == pastel::ErrorKind::No) {
      difference =
          c.expected.string() + ": the run did not abort; expected the report\n  " + std::string(want) + "\n";
    } else if (result.report != want) {
      difference = c.expected.string() + ": other report\n  expected: " + std::string(want) +
                   "\n  actual:   " + result.report + "\n";
    }
  } else {
    difference = FirstDifference(c.expected, loaded.expected, actual);
  }

  if (!difference.empty()) {
    std::error_code ec;
    fs::create_directories(ActualDir(), ec);
    fs::path actualFile = ActualDir() / (c.name + ".actual");
    WriteWholeFile(actualFile, actual);
    ADD_FAILURE() << difference << "  whole output: " << actualFile.string();
  }
}

// Cut into parts at every routine heading and formatted on several threads, the input gives the
// same output (or the same abort report) as on one engine.
TEST_P(GoldenTest, FormatsTheSameInParts) {
  const GoldenCase& c = GetParam();
  LoadedCase loaded = Load(c);
  ASSERT_EQ(loaded.prefsError, "") << c.input.string();
  if (loaded.settings.usedict) GTEST_SKIP() << "a dictionary run keeps to one engine";
  const pastel::FormatResult whole = Format(loaded.input, loaded.settings);
  pastel::PartedRunOptions options;
  options.parts = 64;
  options.minPartBytes = 1;
  pastel::Engine engine(ScratchProgramFiles());
  const pastel::FormatResult parted = pastel::FormatText(engine, loaded.input, loaded.settings, options);
  EXPECT_EQ(parted.kind, whole.kind);
  EXPECT_EQ(parted.report, whole.report);
  EXPECT_EQ(FirstDifference(c.input, whole.output, parted.output), "") << "joined from " << parted.parts << " parts";
}

// Formatting the expected output again with the same preferences changes nothing.
TEST_P(GoldenTest, ExpectedFormatsToItself) {
  const GoldenCase& c = GetParam();
  LoadedCase loaded = Load(c);
  ASSERT_EQ(loaded.prefsError, "") << c.input.string();
  ASSERT_TRUE(loaded.hasExpected) << "missing " << c.expected.string();
  if (IsAbortGolden(loaded.expected)) GTEST_SKIP() << "the case aborts";
  bool mayDiffer = loaded.input.find(kSecondRunMarker) != std::string::npos;
  pastel::FormatResult again = Format(loaded.expected, loaded.settings);
  ASSERT_EQ(again.kind, pastel::ErrorKind::No) << again.report;
  if (mayDiffer) {
    // The marker must stay true: a case whose second run no longer differs loses it.
    if (again.output == loaded.expected) {
      ADD_FAILURE() << c.input.string() << ": the second run no longer differs; remove the second-run marker";
      return;
    }
    GTEST_SKIP() << "the case says why its second run differs";
  }
  std::string difference = FirstDifference(c.expected, loaded.expected, again.output);
  if (!difference.empty()) ADD_FAILURE() << "second run over the expected output:\n" << difference;
}

// The expected output, and what the engine produces, hold the same program as the input.
TEST_P(GoldenTest, KeepsMeaning) {
  const GoldenCase& c = GetParam();
  LoadedCase loaded = Load(c);
  ASSERT_EQ(loaded.prefsError, "") << c.input.string();
  ASSERT_TRUE(loaded.hasExpected) << "missing " << c.expected.string();
  if (IsAbortGolden(loaded.expected)) GTEST_SKIP() << "the case aborts";

  pastel::MeaningResult expectedMeaning =
      pastel::CompareMeaning(loaded.input, loaded.expected, loaded.settings.filler);
  EXPECT_TRUE(expectedMeaning.same) << c.expected.string() << ": " << expectedMeaning.message;

  pastel::FormatResult result = Format(loaded.input, loaded.settings);
  if (result.kind == pastel::ErrorKind::No && result.output != loaded.expected) {
    pastel::MeaningResult actualMeaning =
        pastel::CompareMeaning(loaded.input, result.output, loaded.settings.filler);
    EXPECT_TRUE(actualMeaning.same) << "engine output of " << c.name << ": " << actualMeaning.message;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, GoldenTest, testing::ValuesIn(FindCases()), CaseName);

}  // namespace
