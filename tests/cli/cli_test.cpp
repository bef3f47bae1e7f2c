// The modern command line, run in-process on files in a temporary directory: the modes and their
// exit statuses, the filter, the search of directories and of preference files, --set, --jobs
// and the usage errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "batch/batch_sandbox.h"
#include "engine/engine.h"
#include "engine/settings/settings.h"
#include "engine/source/word_table.h"
#include "runctl/cli.h"
#include "services/files.h"

namespace pastel {
namespace {

namespace fs = std::filesystem;
using testutil::ReadBytes;
using testutil::WriteBytes;

const std::string kBreak =
    "(*----------------------------------------------------------------------------*)\n";
const std::string kRaw = "program P; begin x:=1 end.\n";
const std::string kFormatted = "program P;\n" + kBreak + "begin\n  x := 1\nend.\n";
const std::string kFormattedIndent4 = "program P;\n" + kBreak + "begin\n    x := 1\nend.\n";
const std::string kNoSemicolon = "begin x:=1 end.\n";
const std::string kNoSemicolonFormatted = kBreak + "begin\n  x := 1\nend.\n";
// The engine aborts at line 2: an end at top level before the end of the file.
const std::string kAborts = "program P;\nend;\nbegin end.\n";

struct Result {
  int status = -1;
  std::string out;
  std::string err;
};

class CliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/pastel-cli-XXXXXX";
    dir = mkdtemp(pattern);
    fs::create_directory(dir + "/prog");
    files.SetDirectory(dir + "/prog");
  }
  void TearDown() override { fs::remove_all(dir); }

  Result Run(std::vector<std::string> args, const std::string& input = "",
             const EnginePreparation& prepare = nullptr) {
    args.insert(args.begin(), "pastel");
    std::istringstream in(input);
    std::ostringstream out;
    std::ostringstream err;
    Result r;
    r.status = RunModernCommandLine(args, files, in, out, err, prepare);
    r.out = out.str();
    r.err = err.str();
    return r;
  }
  std::string Put(const std::string& name, const std::string& text) {
    const fs::path path = fs::path(dir) / name;
    fs::create_directories(path.parent_path());
    WriteBytes(path, text);
    return path.string();
  }
  void PutPreferences(const std::string& path, const std::string& pairs) {
    Settings s;
    ASSERT_EQ(ApplySettingsText(s, pairs), "");
    const SettingsBytes bytes = EncodeSettings(s);
    WriteBytes(path, std::string(bytes.begin(), bytes.end()));
  }

  std::string dir;
  ProgramFiles files;
};

TEST(CommandLineChoice, ParameterOneDecides) {
  EXPECT_TRUE(IsModernCommandLine({"pastel", "--check", "a.pas"}));
  EXPECT_TRUE(IsModernCommandLine({"pastel", "-"}));
  EXPECT_TRUE(IsModernCommandLine({"pastel", "--version"}));
  EXPECT_FALSE(IsModernCommandLine({"pastel", "src/*.pas", "--check"}));
  EXPECT_FALSE(IsModernCommandLine({"pastel", "src/*.pas", "/B"}));
  EXPECT_FALSE(IsModernCommandLine({"pastel", "-x"}));
  EXPECT_FALSE(IsModernCommandLine({"pastel"}));
}

TEST_F(CliTest, CheckAndDiffListWhatWouldChangeAndWriteNothing) {
  const std::string raw = Put("raw.pas", kRaw);
  const std::string done = Put("done.pas", kFormatted);

  Result check = Run({"--check", raw, done});
  EXPECT_EQ(check.status, 1);
  EXPECT_EQ(check.out, raw + "\n");
  EXPECT_EQ(check.err, "");
  EXPECT_EQ(Run({"--check", done}).status, 0);
  EXPECT_EQ(Run({"--check", "--quiet", raw}).out, "");

  Result diff = Run({"--diff", done, raw});
  EXPECT_EQ(diff.status, 1);
  EXPECT_EQ(diff.out, "--- a/" + raw + "\n+++ b/" + raw +
                          "\n@@ -1,1 +1,5 @@\n-program P; begin x:=1 end.\n+program P;\n+" +
                          kBreak.substr(0, kBreak.size() - 1) + "\n+begin\n+  x := 1\n+end.\n");
  // A text that differs only in its missing last line end gets a hunk that says so.
  const std::string open = Put("open.pas", kFormatted.substr(0, kFormatted.size() - 1));
  EXPECT_EQ(Run({"--diff", open}).out, "--- a/" + open + "\n+++ b/" + open + "\n@@ -2,4 +2,4 @@\n " + kBreak +
                                           " begin\n   x := 1\n-end.\n\\ No newline at end of file\n+end.\n");
  EXPECT_EQ(ReadBytes(raw), kRaw);
  EXPECT_EQ(ReadBytes(done), kFormatted);
  EXPECT_EQ(fs::directory_iterator(dir) != fs::directory_iterator(), true);
  EXPECT_FALSE(fs::exists(dir + "/raw.~as"));
}

TEST_F(CliTest, WriteReplacesWithTheBackupRuleAndCheckThenPasses) {
  const std::string a = Put("a.pas", kRaw);
  const std::string b = Put("b.pas", kRaw);
  Result write = Run({"--write", a});
  EXPECT_EQ(write.status, 0);
  EXPECT_EQ(write.out, "");
  EXPECT_EQ(ReadBytes(a), kFormatted);
  EXPECT_EQ(ReadBytes(dir + "/a.~as"), kRaw);
  EXPECT_EQ(Run({"--check", a}).status, 0);

  EXPECT_EQ(Run({"--write", "--no-backup", b}).status, 0);
  EXPECT_EQ(ReadBytes(b), kFormatted);
  EXPECT_FALSE(fs::exists(dir + "/b.~as"));
  // Nothing else was left beside the sources.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"a.pas", "a.~as", "b.pas", "prog"}));
}

TEST_F(CliTest, VerboseSaysWhatBecameOfEachFileAndQuietKeepsOnlyTheErrors) {
  const std::string c = Put("c.pas", kRaw);
  const std::string d = Put("d.pas", kFormatted);
  const Result verbose = Run({"--write", "--verbose", c, d});
  EXPECT_EQ(verbose.status, 0);
  EXPECT_EQ(verbose.out, "");
  EXPECT_EQ(verbose.err, c + ": reformatted (2 passes)\n" + c + " saved as " + dir + "/c.~as\n" + d +
                             ": unchanged (1 pass)\npastel: 2 files\n");
  WriteBytes(c, kRaw);
  EXPECT_EQ(Run({"--write", "-v", c}).err, c + ": reformatted (2 passes)\n" + dir +
                                               "/c.~as -- existing backup not replaced\npastel: 1 file\n");
  EXPECT_EQ(ReadBytes(dir + "/c.~as"), kRaw);

  WriteBytes(c, kRaw);
  const std::string bad = Put("bad.pas", kAborts);
  const Result quiet = Run({"--check", "--quiet", c, bad});
  EXPECT_EQ(quiet.status, 2);
  EXPECT_EQ(quiet.out, "");
  EXPECT_EQ(quiet.err.rfind(bad + ":2: Abort at line 2.", 0), 0u) << quiet.err;
  const Result quietDiff = Run({"--diff", "-q", c});
  EXPECT_EQ(quietDiff.status, 1);
  EXPECT_EQ(quietDiff.out, "");
  EXPECT_EQ(quietDiff.err, "");
}

TEST_F(CliTest, WriteThroughASymbolicLinkReplacesTheFileItLeadsTo) {
  for (const bool backup : {true, false}) {
    SCOPED_TRACE(backup ? "with a backup" : "--no-backup");
    const std::string real = Put(backup ? "real1.pas" : "real2.pas", kRaw);
    const std::string link = dir + (backup ? "/link1.pas" : "/link2.pas");
    fs::create_symlink(fs::path(real).filename(), link);
    std::vector<std::string> args{"--write", link};
    if (!backup) args.insert(args.begin() + 1, "--no-backup");
    const Result r = Run(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(ReadBytes(real), kFormatted);
    EXPECT_EQ(Run({"--check", link}).status, 0);
  }
}

TEST_F(CliTest, RealCodeReachesAFixedPointThatCheckAccepts) {
  fs::create_directories(dir + "/src");
  for (const auto& entry : fs::directory_iterator(PASTEL_SOURCE_DIR "/samples")) {
    fs::copy_file(entry.path(), fs::path(dir) / "src" / entry.path().filename(),
                  fs::copy_options::overwrite_existing);
  }
  const std::string src = dir + "/src";
  ASSERT_EQ(Run({"--check", src}).status, 1);
  const Result write = Run({"--write", "--no-backup", src});
  EXPECT_EQ(write.status, 0) << write.err;
  const Result again = Run({"--check", src});
  EXPECT_EQ(again.status, 0) << again.out;
}

TEST_F(CliTest, FailuresAreReportedInTheFormEditorsParse) {
  const std::string bad = Put("bad.pas", kAborts);
  const std::string raw = Put("raw.pas", kRaw);
  for (const char* mode : {"--check", "--diff", "--write"}) {
    SCOPED_TRACE(mode);
    Result r = Run({mode, bad, dir + "/missing.pas"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err.rfind(bad + ":2: Abort at line 2. Nest_Error", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(dir + "/missing.pas: cannot read: No such file or directory\n"), std::string::npos)
        << r.err;
    EXPECT_EQ(ReadBytes(bad), kAborts);
  }
  // A failure outweighs a change.
  EXPECT_EQ(Run({"--check", raw, bad}).status, 2);

  // A backup that cannot be made keeps the source and is said as a file error, in the system's
  // words, not as a formatting abort.
  fs::create_directory(dir + "/raw.~as");
  const Result blocked = Run({"--write", raw});
  EXPECT_EQ(blocked.status, 2);
  EXPECT_EQ(blocked.err, raw + ": not replaced: Open " + dir + "/raw.~as: Is a directory\n");
  EXPECT_EQ(ReadBytes(raw), kRaw);
}

TEST_F(CliTest, TheFilterNeverLosesTheInput) {
  Result ok = Run({"-"}, kRaw);
  EXPECT_EQ(ok.status, 0);
  EXPECT_EQ(ok.out, kFormatted);
  EXPECT_EQ(ok.err, "");
  EXPECT_EQ(Run({"--stdin"}, kRaw).out, kFormatted);

  Result bad = Run({"-", "--stdin-filename", "src/bad.pas"}, kAborts);
  EXPECT_EQ(bad.status, 2);
  EXPECT_EQ(bad.out, kAborts);
  EXPECT_EQ(bad.err.rfind("src/bad.pas:2: Abort at line 2.", 0), 0u) << bad.err;
  EXPECT_EQ(Run({"-"}, kAborts).err.rfind("<stdin>:2: ", 0), 0u);
}

// Bytes that stand outside the program's lines come through the filter and --write unchanged:
// a byte-order mark before them, the text after a Ctrl-Z in mid-file after them; an old CR line
// end ends its line, and a break-shaped line inside a comment stays.
TEST_F(CliTest, NoByteAroundTheLinesIsLost) {
  const struct {
    const char* name;
    std::string input;
    std::string output;
  } cases[] = {
      {"byte-order mark", "\xEF\xBB\xBF" + kRaw, "\xEF\xBB\xBF" + kFormatted},
      {"text after a Ctrl-Z", kRaw + "\x1A older text\r\nend.\n", kFormatted + "\x1A older text\r\nend.\n"},
      {"Ctrl-Z that ends the file", kRaw + "\x1A", kFormatted},
      {"lone CR", "program P; begin x:=1;\rx:=2 end.\n", "program P;\n" + kBreak + "begin\n  x := 1;\n  x := 2\nend.\n"},
      {"break-shaped line in a comment", "{ a\n(*---*)\n}\n" + kRaw, "{ a\n(*---*)\n}\n" + kFormatted},
  };
  for (const auto& c : cases) {
    const Result filtered = Run({"-"}, c.input);
    EXPECT_EQ(filtered.status, 0) << c.name << ": " << filtered.err;
    EXPECT_EQ(filtered.out, c.output) << c.name;
    const std::string path = Put("in.pas", c.input);
    const Result written = Run({"--write", "--no-backup", path});
    EXPECT_EQ(written.status, 0) << c.name << ": " << written.err;
    EXPECT_EQ(ReadBytes(path), c.output) << c.name;
  }
}

TEST_F(CliTest, DirectoriesAreSearchedRecursivelyInSortedOrder) {
  const std::string zeta = Put("tree/zeta.pas", kRaw);
  const std::string upper = Put("tree/sub/Alpha.PAS", kRaw);
  const std::string pp = Put("tree/b.pp", kRaw);
  const std::string dpr = Put("tree/c.dpr", kRaw);
  const std::string lpr = Put("tree/sub/deep/d.LPR", kRaw);
  Put("tree/.hidden/h.pas", kRaw);
  Put("tree/notes.txt", kRaw);
  Put("tree/inc.inc", kRaw);
  const std::string tree = dir + "/tree";

  EXPECT_EQ(Run({"--check", tree}).out, pp + "\n" + dpr + "\n" + upper + "\n" + lpr + "\n" + zeta + "\n");
  const std::string inc = dir + "/tree/inc.inc";
  EXPECT_EQ(Run({"--check", "--ext", "inc,PP", tree}).out, pp + "\n" + inc + "\n");
  // A file named on the command line is taken whatever its extension.
  EXPECT_EQ(Run({"--check", dir + "/tree/notes.txt"}).out, dir + "/tree/notes.txt\n");
}

TEST_F(CliTest, JobsDoNotChangeTheOrderOfTheOutput) {
  std::vector<std::string> args{"--diff", "--jobs"};
  args.push_back("1");
  for (int i = 0; i < 40; ++i) Put("many/f" + std::to_string(i) + ".pas", i % 3 == 0 ? kFormatted : kRaw);
  Put("many/f7.pas", kAborts);
  args.push_back(dir + "/many");
  const Result one = Run(args);
  args[2] = "8";
  const Result eight = Run(args);
  EXPECT_EQ(one.status, 2);
  EXPECT_EQ(eight.status, one.status);
  EXPECT_EQ(eight.out, one.out);
  EXPECT_EQ(eight.err, one.err);
  EXPECT_NE(one.out.find("+++ b/" + dir + "/many/f1.pas\n"), std::string::npos);
}

TEST_F(CliTest, PreferencesComeFromTheNearestFileUpToTheRepository) {
  const std::string top = Put("repo/top.pas", kRaw);
  const std::string deep = Put("repo/a/b/deep.pas", kRaw);
  const std::string outside = Put("elsewhere/x.pas", kRaw);
  PutPreferences(dir + "/repo/PASTEL.INI", "indent=4");
  // The program's own preference file counts where no other is found.
  PutPreferences(dir + "/prog/PASTEL.INI", "indent=2");

  EXPECT_EQ(Run({"--write", "--no-backup", top, deep, outside}).status, 0);
  EXPECT_EQ(ReadBytes(top), kFormattedIndent4);
  EXPECT_EQ(ReadBytes(deep), kFormattedIndent4);
  EXPECT_EQ(ReadBytes(outside), kFormatted);

  // A directory holding .git ends the search: the file above it is not used.
  fs::create_directories(dir + "/repo/inner/.git");
  const std::string inner = Put("repo/inner/src/i.pas", kRaw);
  EXPECT_EQ(Run({"--write", "--no-backup", inner}).status, 0);
  EXPECT_EQ(ReadBytes(inner), kFormatted);

  // The filter chooses as for a file of the name it is given.
  EXPECT_EQ(Run({"-", "--stdin-filename", dir + "/repo/a/new.pas"}, kRaw).out, kFormattedIndent4);
  // --ini wins over the search, --set over both.
  PutPreferences(dir + "/three.ini", "indent=3");
  EXPECT_EQ(Run({"-", "--ini", dir + "/three.ini", "--stdin-filename", top}, kRaw).out,
            "program P;\n" + kBreak + "begin\n   x := 1\nend.\n");
  // Bytes after the record are ignored, as the programs ignore them.
  PutPreferences(dir + "/long.ini", "indent=4");
  WriteBytes(dir + "/long.ini", ReadBytes(dir + "/long.ini") + "\r\n");
  EXPECT_EQ(Run({"-", "--ini", dir + "/long.ini"}, kRaw).out, kFormattedIndent4);
  EXPECT_EQ(Run({"-", "--set", "indent=4", "--stdin-filename", outside}, kRaw).out, kFormattedIndent4);
  EXPECT_EQ(Run({"-", "--set", "indent=3", "--set", "filler==", "--stdin-filename", top}, kRaw).out,
            "program P;\n(*============================================================================*)\n"
            "begin\n   x := 1\nend.\n");
}

// An engine that writes every semicolon as two never settles: each pass doubles them again.
void DoubleSemicolons(Engine& engine) {
  engine.words[tk::Semicolon] = ";;";
}
// An engine that drops every semicolon makes a text that reads differently.
void DropSemicolons(Engine& engine) {
  engine.words[tk::Semicolon] = "";
}

TEST_F(CliTest, AnUnstableTextIsReportedAndLeftUntouched) {
  const std::string a = Put("a.pas", kNoSemicolon);
  const std::string needs = "program P; begin x:=1; y:=2 end.\n";
  const std::string b = Put("b.pas", needs);
  for (const char* mode : {"--check", "--diff", "--write"}) {
    SCOPED_TRACE(mode);
    const Result r = Run({mode, "--jobs", "1", a, b}, "", DoubleSemicolons);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, b + ": unstable after 5 passes\n");
    EXPECT_EQ(r.out.find(b), std::string::npos) << r.out;
    EXPECT_EQ(ReadBytes(b), needs);
    EXPECT_FALSE(fs::exists(dir + "/b.~as"));
  }
  // The file without a semicolon settles as ever and is written.
  EXPECT_EQ(ReadBytes(a), kNoSemicolonFormatted);

  const Result filter = Run({"-"}, needs, DoubleSemicolons);
  EXPECT_EQ(filter.status, 2);
  EXPECT_EQ(filter.out, needs);
  EXPECT_EQ(filter.err, "<stdin>: unstable after 5 passes\n");
}

TEST_F(CliTest, TheMeaningGuardKeepsASourceThatWouldReadDifferently) {
  const std::string needs = "begin\n  x:=1; y:=2\nend.\n";
  const std::string a = Put("a.pas", needs);
  const std::string b = Put("b.pas", kNoSemicolon);
  const std::string refused = a + " -- not replaced: the reformatted text reads differently at line 2\n";
  for (const char* mode : {"--check", "--diff", "--write"}) {
    SCOPED_TRACE(mode);
    const Result r = Run({mode, a}, "", DropSemicolons);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, refused);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(ReadBytes(a), needs);
    EXPECT_FALSE(fs::exists(dir + "/a.~as"));
  }
  // The next file is still written, with its backup.
  const Result both = Run({"--write", a, b}, "", DropSemicolons);
  EXPECT_EQ(both.status, 2);
  EXPECT_EQ(both.err, refused);
  EXPECT_EQ(ReadBytes(b), kNoSemicolonFormatted);
  EXPECT_EQ(ReadBytes(dir + "/b.~as"), kNoSemicolon);

  // The filter gives back what it was given.
  const Result filter = Run({"-", "--stdin-filename", "src/a.pas"}, needs, DropSemicolons);
  EXPECT_EQ(filter.status, 2);
  EXPECT_EQ(filter.out, needs);
  EXPECT_EQ(filter.err, "src/a.pas -- not replaced: the reformatted text reads differently at line 2\n");
}

TEST_F(CliTest, SetIsValidatedWithTheMessagesOfThePreferenceChecks) {
  Settings refused;
  refused.indent = 40;
  Engine engine(files);
  std::ostringstream expected;
  engine.interaction.interactive = false;
  engine.interaction.console = &expected;
  engine.settings = refused;
  ASSERT_FALSE(engine.prefs.ValidateSettings());
  std::string message = expected.str();
  while (!message.empty() && message.back() == '\n') message.pop_back();

  const Result r = Run({"-", "--set", "indent=40"}, kRaw);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "pastel: --set: " + message + " (see pastel --help)\n");

  const Result unknown = Run({"-", "--set", "indnt=4"}, kRaw);
  EXPECT_EQ(unknown.status, 2);
  EXPECT_NE(unknown.err.find("indnt"), std::string::npos);
}

TEST_F(CliTest, UsageErrorsGiveOneLineAndStatusTwo) {
  const std::string raw = Put("raw.pas", kRaw);
  const std::vector<std::vector<std::string>> cases = {
      {"--bogus"},
      {"--check"},
      {"--check", "--write", raw},
      {"--jobs", "0", "--check", raw},
      {"--jobs", "many", "--check", raw},
      {"-", raw},
      {"--quiet", "--verbose", "--check", raw},
      {"--no-backup", "--check", raw},
      {"--set", "indent", "-"},
      {"--ini", dir + "/none.ini", "-"},
      {"--ini", raw, "-"},
      {"--ext", ",", "--check", raw},
      {"--stdin-filename"},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(args.front());
    const Result r = Run(args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    ASSERT_FALSE(r.err.empty());
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    EXPECT_NE(r.err.find("(see pastel --help)"), std::string::npos) << r.err;
  }
  EXPECT_EQ(ReadBytes(raw), kRaw);
}

TEST_F(CliTest, HelpAndVersionGoToStandardOutput) {
  const Result help = Run({"--help"});
  EXPECT_EQ(help.status, 0);
  for (const char* option : {"--check", "--diff", "--write", "--stdin", "--stdin-filename", "--ini", "--set",
                             "--ext", "--jobs", "--quiet", "--verbose", "--no-backup"}) {
    EXPECT_NE(help.out.find(option), std::string::npos) << option;
  }
  EXPECT_EQ(help.out.back(), '\n');
  const Result version = Run({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("pastel ", 0), 0u);
  EXPECT_EQ(version.err, "");
}

}  // namespace
}  // namespace pastel
