// The modern command line, run in-process on files in a temporary directory: the modes and their
// exit statuses, the filter, the search of directories and of preference files, --set, --jobs
// and the usage errors.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "batch/batch_sandbox.h"
#include "engine/engine.h"
#include "engine/settings/preference_text.h"
#include "engine/settings/settings.h"
#include "engine/source/word_table.h"
#include "runctl/cli.h"
#include "services/files.h"

namespace pastel {
namespace {

namespace fs = std::filesystem;
using testutil::ReadBytes;
using testutil::WriteBytes;

// The comment line that formatting puts before the main begin. It carries its own line end, so
// expected texts can be joined without adding one.
const std::string kBreak =
    "(*----------------------------------------------------------------------------*)\n";
// The common input: one line that becomes the five lines of kFormatted, which formatting then
// leaves as they are.
const std::string kRaw = "program P; begin x:=1 end.\n";
const std::string kFormatted = "program P;\n" + kBreak + "begin\n  x := 1\nend.\n";
const std::string kFormattedIndent4 = "program P;\n" + kBreak + "begin\n    x := 1\nend.\n";
// With no semicolon in it, this text formats normally even under the engines below that misspell
// the semicolon. It plays the unaffected neighbour in those tests.
const std::string kNoSemicolon = "begin x:=1 end.\n";
const std::string kNoSemicolonFormatted = kBreak + "begin\n  x := 1\nend.\n";
// The engine aborts at line 2: an end at top level before the end of the file. The tests that
// show how a refusal is reported pass --strict: without it the line is copied unchanged instead
// (tests/tolerant).
const std::string kAborts = "program P;\nend;\nbegin end.\n";

// What one run gave back. The status starts at -1, a value no test expects, until the call's own
// result replaces it.
struct Result {
  int status = -1;
  std::string out;
  std::string err;
};

// Each test gets a fresh directory for its sources, with the program directory as a subfolder.
// Preferences on the machine's real program directory therefore cannot change the expected texts.
class CliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X characters, so the pattern must be a writable
    // array and not a pointer to a literal.
    char pattern[] = "/tmp/pastel-cli-XXXXXX";
    dir = mkdtemp(pattern);
    fs::create_directory(dir + "/prog");
    files.SetDirectory(dir + "/prog");
  }
  void TearDown() override { fs::remove_all(dir); }

  // Calls the command line as a function, with string streams in place of the standard ones. The
  // optional prepare hook lets a test alter the engine, for instance the spelling of a token.
  Result Run(std::vector<std::string> args, const std::string& input = "",
             const EnginePreparation& prepare = nullptr) {
    // args is a copy, so adding the program name in front leaves the caller's list alone and lets
    // a test run the same list twice.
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
  // Creates missing parent folders and overwrites a file already there, then returns the full
  // path, which is also how the outputs name the file.
  std::string Put(const std::string& name, const std::string& text) {
    const fs::path path = fs::path(dir) / name;
    fs::create_directories(path.parent_path());
    WriteBytes(path, text);
    return path.string();
  }
  // Starts from default settings, applies the pairs in the syntax of --set and stores the encoded
  // record, so only the named values differ from the defaults. It returns void because ASSERT_EQ
  // leaves the function with a plain return.
  void PutPreferences(const std::string& path, const std::string& pairs) {
    Settings s;
    ASSERT_EQ(ApplySettingsText(s, pairs), "");
    const SettingsBytes bytes = EncodeSettings(s);
    WriteBytes(path, std::string(bytes.begin(), bytes.end()));
  }

  std::string dir;
  ProgramFiles files;
};

TEST(CommandLineChoice, AnyModernOptionAnywhereDecides) {
  const std::vector<std::vector<std::string>> modern = {
      {"pastel", "--check", "a.pas"}, {"pastel", "-"},          {"pastel", "--version"},
      {"pastel", "src", "--check"},   {"pastel", "src/*.pas", "--check"},
      {"pastel", "-q", "--check", "src"}, {"pastel", "-j2", "--check", "src"},
      {"pastel", "-j", "2", "src"},   {"pastel", "-h"},         {"pastel", "/?"},
      {"pastel", "a.pas", "-v"},      {"pastel", "-qv", "src"}, {"pastel", "src", "--"},
  };
  for (const auto& args : modern) EXPECT_TRUE(IsModernCommandLine(args)) << args[1];
  // The DOS-style line: a file specification and / switches, or a file to open.
  const std::vector<std::vector<std::string>> dos = {
      {"pastel", "src/*.pas", "/B"}, {"pastel", "A.PAS", "B.PAS", "/B", "/S"}, {"pastel", "-x"},
      {"pastel", "a.pas"},           {"pastel", "/home/bob/a.pas"},           {"pastel", "-jx"},
      {"pastel"},
  };
  for (const auto& args : dos) EXPECT_FALSE(IsModernCommandLine(args)) << (args.size() > 1 ? args[1] : "");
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
  // The temporary directory lies outside the current one: its absolute path loses its leading
  // '/' after the a/ and b/, as git writes it.
  ASSERT_EQ(raw.front(), '/');
  EXPECT_EQ(diff.out, "--- a" + raw + "\n+++ b" + raw +
                          "\n@@ -1,1 +1,5 @@\n-program P; begin x:=1 end.\n+program P;\n+" +
                          kBreak.substr(0, kBreak.size() - 1) + "\n+begin\n+  x := 1\n+end.\n");
  // A text that differs only in its missing last line end gets a hunk that says so.
  const std::string open = Put("open.pas", kFormatted.substr(0, kFormatted.size() - 1));
  EXPECT_EQ(Run({"--diff", open}).out, "--- a" + open + "\n+++ b" + open + "\n@@ -2,4 +2,4 @@\n " + kBreak +
                                           " begin\n   x := 1\n-end.\n\\ No newline at end of file\n+end.\n");
  EXPECT_EQ(ReadBytes(raw), kRaw);
  EXPECT_EQ(ReadBytes(done), kFormatted);
  EXPECT_EQ(fs::directory_iterator(dir) != fs::directory_iterator(), true);
  EXPECT_FALSE(fs::exists(dir + "/raw.~as"));
}

TEST_F(CliTest, WriteKeepsBackupsOnlyWhenAskedAndCheckThenPasses) {
  const std::string a = Put("a.pas", kRaw);
  const std::string b = Put("b.pas", kRaw);
  const std::string c = Put("c.pas", kRaw);
  Result write = Run({"--write", "--backup", a});
  EXPECT_EQ(write.status, 0);
  EXPECT_EQ(write.out, "");
  EXPECT_EQ(ReadBytes(a), kFormatted);
  EXPECT_EQ(ReadBytes(dir + "/a.~as"), kRaw);
  EXPECT_EQ(Run({"--check", a}).status, 0);

  // No backup by default; --no-backup says so too.
  EXPECT_EQ(Run({"--write", b}).status, 0);
  EXPECT_EQ(Run({"--write", "--no-backup", c}).status, 0);
  EXPECT_EQ(ReadBytes(b), kFormatted);
  EXPECT_EQ(ReadBytes(c), kFormatted);
  // Nothing else was left beside the sources.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"a.pas", "a.~as", "b.pas", "c.pas", "prog"}));
  // The backup character of the preferences names the backup.
  const std::string d = Put("d.pas", kRaw);
  EXPECT_EQ(Run({"--write", "--backup", "--set", "backupext=$", d}).status, 0);
  EXPECT_EQ(ReadBytes(dir + "/d.$as"), kRaw);
  for (const std::vector<std::string>& wrong : {std::vector<std::string>{"--check", "--backup", a},
                                                {"--write", "--backup", "--no-backup", a}}) {
    const Result r = Run(wrong);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("(see pastel --help)"), std::string::npos) << r.err;
  }
}

TEST_F(CliTest, VerboseSaysWhatBecameOfEachFileAndQuietKeepsOnlyTheErrors) {
  const std::string c = Put("c.pas", kRaw);
  const std::string d = Put("d.pas", kFormatted);
  const Result verbose = Run({"--write", "--backup", "--verbose", c, d});
  EXPECT_EQ(verbose.status, 0);
  EXPECT_EQ(verbose.out, "");
  EXPECT_EQ(verbose.err, c + ": reformatted (2 passes)\n" + c + " saved as " + dir + "/c.~as\n" + d +
                             ": unchanged (1 pass)\npastel: 2 files\n");
  WriteBytes(c, kRaw);
  EXPECT_EQ(Run({"--write", "--backup", "-v", c}).err, c + ": reformatted (2 passes)\n" + dir +
                                               "/c.~as -- existing backup not replaced\npastel: 1 file\n");
  EXPECT_EQ(ReadBytes(dir + "/c.~as"), kRaw);

  // --check and --diff write nothing.
  WriteBytes(c, kRaw);
  for (const char* mode : {"--check", "--diff"}) {
    EXPECT_EQ(Run({mode, "-v", c, d}).err,
              c + ": would reformat (2 passes)\n" + d + ": unchanged (1 pass)\npastel: 2 files\n");
  }
  // A file without an extension has no backup name of its own: no backup is claimed.
  const std::string bare = Put("bare", kRaw);
  const Result noName = Run({"--write", "--backup", "-v", bare});
  EXPECT_EQ(noName.err.find("existing backup"), std::string::npos) << noName.err;
  EXPECT_NE(noName.err.find(bare + ":1: no backup name of its own"), std::string::npos) << noName.err;

  WriteBytes(c, kRaw);
  const std::string bad = Put("bad.pas", kAborts);
  const Result quiet = Run({"--check", "--quiet", "--strict", c, bad});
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
    SCOPED_TRACE(backup ? "--backup" : "without a backup");
    const std::string real = Put(backup ? "real1.pas" : "real2.pas", kRaw);
    const std::string link = dir + (backup ? "/link1.pas" : "/link2.pas");
    fs::create_symlink(fs::path(real).filename(), link);
    std::vector<std::string> args{"--write", link};
    if (backup) args.insert(args.begin() + 1, "--backup");
    const Result r = Run(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(ReadBytes(real), kFormatted);
    EXPECT_EQ(Run({"--check", link}).status, 0);
  }
}

// --write leaves a source alone, with a line that says why and status 2, where its mode does not
// let the user write it (with or without a backup), where it has no backup name of its own (no
// extension, or an earlier source of the run has the same backup name) and a backup is due, and
// where its backup name is a link or not a regular file; the files after it are still written.
TEST_F(CliTest, WriteLeavesASourceAloneWhereItMayNotBeReplaced) {
  struct Row {
    const char* name;
    std::vector<std::string> options;
    std::vector<std::string> files;  // the first is the one left alone
    std::function<void(const std::string& first)> prepare;
    std::string message;  // after the first file's path
  };
  const std::string victim = Put("victim/precious.txt", "precious\n");
  ::chmod(victim.c_str(), 0600);
  const std::vector<Row> rows = {
      {"read-only", {"--backup"}, {"a.pas"}, [](const std::string& f) { ::chmod(f.c_str(), 0444); },
       ":1: read-only, not replaced"},
      {"read-only without a backup", {"--no-backup"}, {"a.pas"},
       [](const std::string& f) { ::chmod(f.c_str(), 0444); }, ":1: read-only, not replaced"},
      {"no extension", {"--backup"}, {"noext"}, {}, ":1: no backup name of its own, not replaced"},
      {"a backup name shared with an earlier source", {"--backup"}, {"x.lpr", "x.dpr"}, {},
       ":1: no backup name of its own, not replaced"},
      {"a link at the backup name", {"--backup"}, {"l.pas"},
       [&](const std::string& f) { fs::create_symlink(victim, fs::path(f).replace_extension(".~as")); },
       ":1: backup name is not a regular file, not replaced"},
      {"a dangling link at the backup name", {"--backup"}, {"d.pas"},
       [&](const std::string& f) { fs::create_symlink(dir + "/nowhere", fs::path(f).replace_extension(".~as")); },
       ":1: backup name is not a regular file, not replaced"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string work = dir + "/" + std::to_string(&row - rows.data());
    std::vector<std::string> args = {"--write"};
    args.insert(args.end(), row.options.begin(), row.options.end());
    std::vector<std::string> paths;
    for (const std::string& name : row.files) paths.push_back(Put(fs::path(work).filename() / name, kRaw));
    if (row.prepare) row.prepare(paths.front());
    const std::string after = Put(fs::path(work).filename() / "z.pas", kRaw);
    args.insert(args.end(), paths.begin(), paths.end());
    args.push_back(after);
    // A shared backup name belongs to the first of the two in the order given.
    const std::string alone = paths.size() == 2 ? paths[1] : paths[0];
    const Result r = Run(args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, alone + row.message + "\n");
    EXPECT_EQ(ReadBytes(alone), kRaw);
    EXPECT_EQ(ReadBytes(after), kFormatted);
    if (paths.size() == 2) {
      EXPECT_EQ(ReadBytes(paths[0]), kFormatted);
      EXPECT_EQ(ReadBytes(work + "/x.~pr"), kRaw);
    }
    EXPECT_EQ(ReadBytes(victim), "precious\n");
    for (const auto& entry : fs::directory_iterator(work)) {
      EXPECT_FALSE(entry.path().filename().string().starts_with(".pastel")) << entry.path();
    }
  }
  // Without a backup a source without an extension is written as any other.
  const std::string plain = Put("plain/noext", kRaw);
  EXPECT_EQ(Run({"--write", "--no-backup", plain}).status, 0);
  EXPECT_EQ(ReadBytes(plain), kFormatted);
}

// A file named twice, or under two names, is taken once: its backup holds its old text.
TEST_F(CliTest, WriteTakesAFileOnceWhateverNamesItIsGivenUnder) {
  const std::string a = Put("a.pas", kRaw);
  fs::create_hard_link(a, dir + "/b.pas");
  const Result r = Run({"--write", "--backup", "--verbose", a, dir + "/./a.pas", dir + "/b.pas", dir});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, a + ": reformatted (2 passes)\n" + a + " saved as " + dir + "/a.~as\npastel: 1 file\n");
  EXPECT_EQ(ReadBytes(a), kFormatted);
  EXPECT_EQ(ReadBytes(dir + "/a.~as"), kRaw);
  EXPECT_FALSE(fs::exists(dir + "/b.~as"));
}

// The new text keeps the source's owner and mode with and without a backup, also when the
// superuser writes another user's file.
TEST_F(CliTest, WriteKeepsTheOwnerAndModeOfTheSource) {
  for (const bool backup : {true, false}) {
    SCOPED_TRACE(backup ? "with a backup" : "without a backup");
    const std::string a = Put(std::string(backup ? "with" : "without") + "/a.pas", kRaw);
    ::chmod(a.c_str(), 0640);
    const bool root = ::geteuid() == 0;
    if (root) {
      ASSERT_EQ(::chown(a.c_str(), 65534, 65534), 0);
    }
    std::vector<std::string> args = {"--write", a};
    args.push_back(backup ? "--backup" : "--no-backup");
    EXPECT_EQ(Run(args).status, 0);
    struct stat st {};
    ASSERT_EQ(::stat(a.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    if (root) {
      EXPECT_EQ(st.st_uid, 65534u);
      EXPECT_EQ(st.st_gid, 65534u);
    }
    EXPECT_EQ(ReadBytes(a), kFormatted);
  }
}

TEST_F(CliTest, RealCodeReachesAFixedPointThatCheckAccepts) {
  fs::create_directories(dir + "/src");
  for (const auto& entry : fs::directory_iterator(PASTEL_SOURCE_DIR "/samples")) {
    // The samples are copied because the --write below would otherwise rewrite them in the source
    // tree.
    fs::copy_file(entry.path(), fs::path(dir) / "src" / entry.path().filename(),
                  fs::copy_options::overwrite_existing);
  }
  const std::string src = dir + "/src";
  // The samples must need changes to begin with. If they were already formatted, the write and the
  // second check would pass without showing anything.
  ASSERT_EQ(Run({"--check", src}).status, 1);
  const Result write = Run({"--write", "--no-backup", src});
  EXPECT_EQ(write.status, 0) << write.err;
  const Result again = Run({"--check", src});
  EXPECT_EQ(again.status, 0) << again.out;
}

TEST_F(CliTest, AnInlineStatementOnLinesOfItsOwnSettles) {
  // Its machine-code lines once moved one step to the right on every pass.
  const std::string fill = Put("fill.pas",
                               "procedure fillWord(var dest; count, data: Word);\n"
                               "begin\n"
                               "  Inline(\n"
                               "    $C4/$BE/dest/          { les di, dest[bp] }\n"
                               "    $F3/$AB                { rep stosw }\n"
                               "  )\n"
                               "end;\n"
                               "begin end.\n");
  const Result check = Run({"--check", fill});
  EXPECT_EQ(check.status, 1) << check.err;
  EXPECT_EQ(check.err, "");
  const Result write = Run({"--write", "--no-backup", fill});
  EXPECT_EQ(write.status, 0) << write.err;
  EXPECT_EQ(write.err, "");
  const Result again = Run({"--check", fill});
  EXPECT_EQ(again.status, 0) << again.out << again.err;
  EXPECT_NE(ReadBytes(fill).find("\n    )\n  end;\n"), std::string::npos) << ReadBytes(fill);
}

TEST_F(CliTest, FailuresAreReportedInTheFormEditorsParse) {
  const std::string bad = Put("bad.pas", kAborts);
  const std::string raw = Put("raw.pas", kRaw);
  for (const char* mode : {"--check", "--diff", "--write"}) {
    SCOPED_TRACE(mode);
    Result r = Run({mode, "--strict", bad, dir + "/missing.pas"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err.rfind(bad + ":2: Abort at line 2. Nest_Error", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(dir + "/missing.pas:1: cannot read: No such file or directory\n"), std::string::npos)
        << r.err;
    EXPECT_EQ(ReadBytes(bad), kAborts);
  }
  // A failure outweighs a change.
  EXPECT_EQ(Run({"--check", "--strict", raw, bad}).status, 2);

  // A backup name that is not a regular file keeps the source and says so.
  fs::create_directory(dir + "/raw.~as");
  const Result blocked = Run({"--write", "--backup", raw});
  EXPECT_EQ(blocked.status, 2);
  EXPECT_EQ(blocked.err, raw + ":1: backup name is not a regular file, not replaced\n");
  EXPECT_EQ(ReadBytes(raw), kRaw);
}

TEST_F(CliTest, TheFilterNeverLosesTheInput) {
  Result ok = Run({"-"}, kRaw);
  EXPECT_EQ(ok.status, 0);
  EXPECT_EQ(ok.out, kFormatted);
  EXPECT_EQ(ok.err, "");
  EXPECT_EQ(Run({"--stdin"}, kRaw).out, kFormatted);

  Result bad = Run({"-", "--strict", "--stdin-filename", "src/bad.pas"}, kAborts);
  EXPECT_EQ(bad.status, 2);
  EXPECT_EQ(bad.out, kAborts);
  EXPECT_EQ(bad.err.rfind("src/bad.pas:2: Abort at line 2.", 0), 0u) << bad.err;
  EXPECT_EQ(Run({"-", "--strict"}, kAborts).err.rfind("<stdin>:2: ", 0), 0u);
}

TEST_F(CliTest, TheFilterGivesItsInputBackOnEveryFailure) {
  const std::string raw = Put("raw.pas", kRaw);
  const std::vector<std::vector<std::string>> failing = {
      {"-", "--set", "indent=40"},
      {"-", "--set", "indnt=4"},
      {"-", "--set", "indent"},
      {"-", "--chek"},
      {"--stdin", "-x"},
      {"-", "--ini", dir + "/missing.ini"},
      {"-", "--jobs", "many"},
      {"-", raw},
      {"--stdin", "--quiet", "--verbose"},
      {"-", "--no-backup"},
  };
  for (const auto& args : failing) {
    SCOPED_TRACE(args[0] + " " + args[1]);
    const Result r = Run(args, kRaw);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, kRaw);
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
  }
  // Out of memory while formatting: said, and the input given back.
  const auto exhausted = [](Engine&) { throw std::bad_alloc(); };
  const Result memory = Run({"-"}, kRaw, exhausted);
  EXPECT_EQ(memory.status, 2);
  EXPECT_EQ(memory.out, kRaw);
  EXPECT_EQ(memory.err, "pastel: out of memory\n");
  // The files' modes say it of the file and go on with the next.
  const std::string other = Put("other.pas", kRaw);
  const Result listed = Run({"--check", raw, other}, "", exhausted);
  EXPECT_EQ(listed.status, 2);
  EXPECT_EQ(listed.out, "");
  EXPECT_EQ(listed.err, raw + ":1: out of memory\n" + other + ":1: out of memory\n");
}

TEST_F(CliTest, CheckAndDiffReadStandardInputAsASourceNamedByStdinFilename) {
  const std::string done = Put("done.pas", kFormatted);
  // A pre-commit hook checks the index copy: git show :PATH | pastel --check - --stdin-filename PATH
  const Result check = Run({"--check", "-", "--stdin-filename", "src/a.pas"}, kRaw);
  EXPECT_EQ(check.status, 1);
  EXPECT_EQ(check.out, "src/a.pas\n");
  EXPECT_EQ(check.err, "");
  EXPECT_EQ(Run({"--check", "-"}, kFormatted).status, 0);
  EXPECT_EQ(Run({"--check", "-"}, kFormatted).out, "");
  EXPECT_EQ(Run({"--check", "-"}, kRaw).out, "<stdin>\n");
  // Beside files, in the order given, and once however often it is named.
  const Result mixed = Run({"--check", done, "-", "-"}, kRaw);
  EXPECT_EQ(mixed.status, 1);
  EXPECT_EQ(mixed.out, "<stdin>\n");
  const Result diff = Run({"--diff", "-", "--stdin-filename", "src/a.pas"}, kRaw);
  EXPECT_EQ(diff.status, 1);
  EXPECT_EQ(diff.out.rfind("--- a/src/a.pas\n+++ b/src/a.pas\n@@ -1,1 +1,5 @@\n", 0), 0u) << diff.out;
  // The input is never written back by a check, a failure included.
  const Result bad = Run({"--check", "--strict", "-", "--stdin-filename", "src/bad.pas"}, kAborts);
  EXPECT_EQ(bad.status, 2);
  EXPECT_EQ(bad.out, "");
  EXPECT_EQ(bad.err.rfind("src/bad.pas:2: Abort at line 2.", 0), 0u) << bad.err;
  // The preferences are found as for the file it names.
  Put("repo/a.pas", kRaw);
  PutPreferences(dir + "/repo/PASTEL.INI", "indent=4");
  EXPECT_EQ(Run({"--check", "-", "--stdin-filename", dir + "/repo/a.pas"}, kFormattedIndent4).status, 0);
  EXPECT_EQ(Run({"--check", "-", "--stdin-filename", dir + "/repo/a.pas"}, kFormatted).status, 1);
  // Standard input cannot be replaced.
  const Result write = Run({"--write", "-"}, kRaw);
  EXPECT_EQ(write.status, 2);
  EXPECT_EQ(write.out, "");
  EXPECT_NE(write.err.find("(see pastel --help)"), std::string::npos) << write.err;
}

TEST_F(CliTest, LinesAppliesOnlyTheChangesThatTouchThem) {
  const std::string fragment =
      "program P;\nprocedure A;\nbegin\nx:=1;\nif x=1 then y:=2;\nz:=3\nend;\nbegin\nA\nend.\n";
  const std::string whole = Run({"-"}, fragment).out;
  ASSERT_NE(whole, fragment);
  struct Case {
    std::vector<std::string> lines;
    std::string expected;
  };
  const std::vector<Case> cases = {
      // Re-indented and split as in the whole file; the lines around stay as they were.
      {{"4-5"},
       "program P;\nprocedure A;\nbegin\n    x := 1;\n    if x = 1\n      then\n        y := 2;\nz:=3\nend;\n"
       "begin\nA\nend.\n"},
      {{"6"},
       "program P;\nprocedure A;\nbegin\nx:=1;\nif x=1 then y:=2;\n    z := 3\nend;\nbegin\nA\nend.\n"},
      {{"4", "6"},
       "program P;\nprocedure A;\nbegin\n    x := 1;\nif x=1 then y:=2;\n    z := 3\nend;\nbegin\nA\nend.\n"},
      // Lines only inserted go with the line after them: the break line before a routine.
      {{"2"},
       "program P;\n\n" + kBreak +
           "procedure A;\nbegin\nx:=1;\nif x=1 then y:=2;\nz:=3\nend;\nbegin\nA\nend.\n"},
      // A line the formatter leaves as it is: nothing changes.
      {{"10"}, fragment},
      {{"1-10"}, whole},
      {{"1-99"}, whole},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines.front());
    std::vector<std::string> args{"-"};
    for (const std::string& range : c.lines) {
      args.push_back("--lines");
      args.push_back(range);
    }
    const Result r = Run(args, fragment);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, c.expected);
    EXPECT_EQ(r.err, "");
  }
  // The files' modes take it too.
  const std::string file = Put("frag.pas", fragment);
  EXPECT_EQ(Run({"--check", "--lines", "10", file}).status, 0);
  EXPECT_EQ(Run({"--check", "--lines", "6", file}).status, 1);
  const std::string diff = Run({"--diff", "--lines", "6", file}).out;
  EXPECT_NE(diff.find("\n-z:=3\n+    z := 3\n"), std::string::npos) << diff;
  EXPECT_EQ(diff.find("\n-x:=1"), std::string::npos) << diff;
  EXPECT_EQ(diff.find("\n+" + kBreak), std::string::npos) << diff;
  EXPECT_EQ(Run({"--write", "--lines", "6", file}).status, 0);
  EXPECT_EQ(ReadBytes(file), cases[1].expected);

  const std::string other = Put("other.pas", fragment);
  for (const std::vector<std::string>& wrong : std::vector<std::vector<std::string>>{
           {"--check", "--lines", "5-4", file},
           {"--check", "--lines", "x", file},
           {"--check", "--lines", "0-2", file},
           {"--check", "--lines", "1-", file},
           {"--check", "--lines", "1-2", file, other},
           {"--check", "--lines", "1-2", dir},
       }) {
    SCOPED_TRACE(wrong[2] + " " + wrong.back());
    const Result r = Run(wrong);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("(see pastel --help)"), std::string::npos) << r.err;
  }
  // The filter gives its input back on a wrong range.
  EXPECT_EQ(Run({"-", "--lines", "9-1"}, fragment).out, fragment);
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

  // Whole paths are ordered, not each folder's files before its subfolders: b.pp, c.dpr,
  // sub/Alpha.PAS, sub/deep/d.LPR, zeta.pas. Extensions match in either case, and the dot folder,
  // notes.txt and inc.inc are passed over.
  EXPECT_EQ(Run({"--check", tree}).out, pp + "\n" + dpr + "\n" + upper + "\n" + lpr + "\n" + zeta + "\n");
  const std::string inc = dir + "/tree/inc.inc";
  // The --ext list takes the place of the usual extensions instead of adding to them: the .pas
  // files are gone from the output, and PP still finds b.pp.
  EXPECT_EQ(Run({"--check", "--ext", "inc,PP", tree}).out, pp + "\n" + inc + "\n");
  // A file named on the command line is taken whatever its extension.
  EXPECT_EQ(Run({"--check", dir + "/tree/notes.txt"}).out, dir + "/tree/notes.txt\n");
}

// The ignore rules: .gitignore in a git work tree (tracked files stay), .pastelignore and
// --exclude anywhere, a file named on the command line always taken.
TEST_F(CliTest, IgnoreRulesLeaveOutWhatGitAndPastelignoreAndExcludeMatch) {
  const std::string tree = dir + "/tree";
  for (const char* name : {"src/a.pas", "src/skip.pas", "src/deep/b.pas", "gen/g.pas", "src/kept_ignored.pas",
                           "notes/n.pas"}) {
    Put(std::string("tree/") + name, kRaw);
  }
  Put("tree/.gitignore", "gen/\n*_ignored.pas\n");
  Put("tree/src/.pastelignore", "skip.pas\ndeep/\n");
  const auto listed = [&](std::vector<std::string> args) {
    args.insert(args.begin(), "--check");
    const Result r = Run(args);
    EXPECT_EQ(r.err, "");
    return r.out;
  };
  const auto lines = [&](std::initializer_list<const char*> names) {
    std::string text;
    for (const char* name : names) text += tree + "/" + name + "\n";
    return text;
  };

  // Outside a git work tree .gitignore means nothing; .pastelignore and --exclude do.
  EXPECT_EQ(listed({tree}), lines({"gen/g.pas", "notes/n.pas", "src/a.pas", "src/kept_ignored.pas"}));
  EXPECT_EQ(listed({"--exclude", "notes", "--exclude", "/gen/", tree}), lines({"src/a.pas", "src/kept_ignored.pas"}));
  EXPECT_EQ(listed({"--exclude", "*.pas", "--exclude", "!a.pas", tree}), lines({"src/a.pas"}));
  // A .pastelignore above the directory searched counts too, its rules read from where it lies.
  EXPECT_EQ(listed({tree + "/src"}), lines({"src/a.pas", "src/kept_ignored.pas"}));
  // A file named on the command line is always taken.
  EXPECT_EQ(listed({tree + "/src/skip.pas", "--exclude", "skip.pas"}), lines({"src/skip.pas"}));

  // In a git work tree: as git ls-files sees it, a tracked file kept though .gitignore matches it.
  const std::string git = "git -C '" + tree + "' ";
  ASSERT_EQ(std::system((git + "init -q && " + git + "add -f src/kept_ignored.pas").c_str()), 0);
  EXPECT_EQ(listed({tree}), lines({"notes/n.pas", "src/a.pas", "src/kept_ignored.pas"}));
  EXPECT_EQ(listed({"--exclude", "n.pas", tree}), lines({"src/a.pas", "src/kept_ignored.pas"}));
  // .pastelignore and --exclude leave out a tracked file as well.
  ASSERT_EQ(std::system((git + "add -f src/skip.pas").c_str()), 0);
  EXPECT_EQ(listed({"--exclude", "kept_*", tree}), lines({"notes/n.pas", "src/a.pas"}));
  EXPECT_EQ(listed({tree + "/gen/g.pas"}), lines({"gen/g.pas"}));
}

TEST_F(CliTest, JobsDoNotChangeTheOrderOfTheOutput) {
  std::vector<std::string> args{"--diff", "--strict", "--jobs"};
  args.push_back("1");
  for (int i = 0; i < 40; ++i) Put("many/f" + std::to_string(i) + ".pas", i % 3 == 0 ? kFormatted : kRaw);
  Put("many/f7.pas", kAborts);
  args.push_back(dir + "/many");
  const Result one = Run(args);
  args[3] = "8";
  const Result eight = Run(args);
  EXPECT_EQ(one.status, 2);
  EXPECT_EQ(eight.status, one.status);
  EXPECT_EQ(eight.out, one.out);
  EXPECT_EQ(eight.err, one.err);
  EXPECT_NE(one.out.find("+++ b" + dir + "/many/f1.pas\n"), std::string::npos);
}

TEST_F(CliTest, PreferencesComeFromTheNearestFileUpToTheRepository) {
  const std::string top = Put("repo/top.pas", kRaw);
  const std::string deep = Put("repo/a/b/deep.pas", kRaw);
  const std::string outside = Put("elsewhere/x.pas", kRaw);
  PutPreferences(dir + "/repo/PASTEL.INI", "indent=4");
  // The program's own preference file counts where no other is found.
  PutPreferences(dir + "/prog/PASTEL.INI", "indent=2");

  // One run covers all three files, so preferences are chosen for each file and not once for the
  // run: top and deep get indent 4 from the repo folder, outside gets indent 2 from the program
  // directory.
  EXPECT_EQ(Run({"--write", "--no-backup", top, deep, outside}).status, 0);
  EXPECT_EQ(ReadBytes(top), kFormattedIndent4);
  EXPECT_EQ(ReadBytes(deep), kFormattedIndent4);
  EXPECT_EQ(ReadBytes(outside), kFormatted);

  // A directory holding .git ends the search: the file above it is not used.
  fs::create_directories(dir + "/repo/inner/.git");
  const std::string inner = Put("repo/inner/src/i.pas", kRaw);
  // The search climbs from inner/src to inner, meets .git there and stops before repo, so the file
  // falls back to the program directory's indent 2 and not to 4.
  EXPECT_EQ(Run({"--write", "--no-backup", inner}).status, 0);
  EXPECT_EQ(ReadBytes(inner), kFormatted);

  // The filter chooses as for a file of the name it is given.
  EXPECT_EQ(Run({"-", "--stdin-filename", dir + "/repo/a/new.pas"}, kRaw).out, kFormattedIndent4);
  // --ini wins over the search, --set over both.
  PutPreferences(dir + "/three.ini", "indent=3");
  // The --stdin-filename alone would lead to indent 4, so the three blanks in the result can come
  // only from the --ini file.
  EXPECT_EQ(Run({"-", "--ini", dir + "/three.ini", "--stdin-filename", top}, kRaw).out,
            "program P;\n" + kBreak + "begin\n   x := 1\nend.\n");
  // Bytes after the record are ignored, as the programs ignore them.
  PutPreferences(dir + "/long.ini", "indent=4");
  WriteBytes(dir + "/long.ini", ReadBytes(dir + "/long.ini") + "\r\n");
  EXPECT_EQ(Run({"-", "--ini", dir + "/long.ini"}, kRaw).out, kFormattedIndent4);
  EXPECT_EQ(Run({"-", "--set", "indent=4", "--stdin-filename", outside}, kRaw).out, kFormattedIndent4);
  // In "filler==" the first equals sign ends the name and the second is the value, so the break
  // line is drawn with equals signs. Repeated --set options add up: the indent of 3 holds as well.
  EXPECT_EQ(Run({"-", "--set", "indent=3", "--set", "filler==", "--stdin-filename", top}, kRaw).out,
            "program P;\n(*============================================================================*)\n"
            "begin\n   x := 1\nend.\n");
}

TEST_F(CliTest, EveryPreferenceRecordReadPassesThePreferenceChecks) {
  const std::string source = Put("repo/a.pas", kRaw);
  const std::string ini = dir + "/repo/PASTEL.INI";
  PutPreferences(ini, "leftm=32767");
  const std::string refused = ini + ":1: leftm=32767: Left Margin out of range (0,80)\n";
  for (const char* mode : {"--check", "--diff", "--write"}) {
    SCOPED_TRACE(mode);
    const Result r = Run({mode, source});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, refused);
    EXPECT_EQ(ReadBytes(source), kRaw);
  }
  // Named with --ini, and found for standard input: the filter gives its input back.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-", "--ini", ini}, {"-", "--stdin-filename", source}}) {
    const Result r = Run(args, kRaw);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, kRaw);
    EXPECT_EQ(r.err, refused);
  }
  // A run stops before any file when one file's preferences cannot be used.
  const std::string fine = Put("elsewhere/b.pas", kRaw);
  const Result both = Run({"--write", fine, source});
  EXPECT_EQ(both.status, 2);
  EXPECT_EQ(both.err, refused);
  EXPECT_EQ(ReadBytes(fine), kRaw);
  // The program's own preference file is checked too; two fields at fault are both named.
  PutPreferences(dir + "/prog/PASTEL.INI", "leftm=40 Minll=50");
  const Result own = Run({"--check", fine});
  EXPECT_EQ(own.status, 2);
  EXPECT_EQ(own.err, dir + "/prog/PASTEL.INI:1: leftm=40, Minll=50: Left margin + Minimum Line Length < "
                           "Right Margin -- condition failed\n");
}

TEST_F(CliTest, ATextPreferenceFileIsReadWhereverPreferencesAreRead) {
  const std::string source = Put("repo/a.pas", kRaw);
  const std::string ini = dir + "/repo/PASTEL.INI";
  WriteBytes(ini, "# the project's layout\nindent=4\n\n  identcase = AsIs\r\n");
  EXPECT_EQ(Run({"-", "--stdin-filename", source}, kRaw).out, kFormattedIndent4);
  EXPECT_EQ(Run({"--write", source}).status, 0);
  EXPECT_EQ(ReadBytes(source), kFormattedIndent4);
  WriteBytes(dir + "/three.txt", "indent=3");  // no line end after the last line
  EXPECT_EQ(Run({"-", "--ini", dir + "/three.txt"}, kRaw).out,
            "program P;\n" + kBreak + "begin\n   x := 1\nend.\n");

  // What pastelprefs --show prints reads back as the same record.
  Settings changed;
  ASSERT_EQ(
      ApplySettingsText(changed, "indent=5 rightm=100 identcase=Upper beginend.blockindent=0 scratch=.NEW"),
      "");
  changed.filler = ' ';
  std::string shown;
  for (const std::string& name : SettingsFieldNames())
    shown += name + "=" + GetSettingsField(changed, name) + "\n";
  const PreferenceFileRead read = ParsePreferenceFile("shown", shown);
  EXPECT_EQ(read.error, "");
  EXPECT_TRUE(read.settings == changed);

  // Each fault is said at its line with the preference checks' words.
  SettingsBytes oldRecord = EncodeSettings(Settings{});
  oldRecord[0] = '2';
  const std::string wrong =
      "not a preference file: neither a 141-byte record of version 3.00 nor lines of NAME=VALUE";
  const std::vector<std::pair<std::string, std::string>> faults = {
      {"indent=40\n", ":1: Indent spaces out of range (0,10)"},
      {"# wide\nrightm=100\nleftm=90\n",
       ":3: Left margin + Minimum Line Length < Right Margin -- condition failed"},
      {"indent=2\nindnt=4\n", ":2: unknown field indnt"},
      {"\nindent\n", ":2: expected NAME=VALUE, not \"indent\""},
      {"scratch=.pas\n", ":1: .pas -- bad file extension"},
      {"backupext=_\n", ":1: ._xx -- bad file extension"},
      {std::string(oldRecord.begin(), oldRecord.end()), ":1: " + wrong},
      {std::string("\x01\x02\x03", 3), ":1: " + wrong},
  };
  for (const auto& [text, said] : faults) {
    SCOPED_TRACE(said);
    WriteBytes(ini, text);
    const Result r = Run({"--check", source});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, ini + said + "\n");
    const Result filter = Run({"-", "--ini", ini}, kRaw);
    EXPECT_EQ(filter.status, 2);
    EXPECT_EQ(filter.out, kRaw);
    EXPECT_EQ(filter.err, ini + said + "\n");
  }
  const Result value = Run({"-", "--ini", Put("four.txt", "indent=four\n")}, kRaw);
  EXPECT_EQ(value.status, 2);
  EXPECT_EQ(value.err.rfind(dir + "/four.txt:1: indent ", 0), 0u) << value.err;
  EXPECT_NE(value.err.find("\"four\""), std::string::npos) << value.err;
  // A source is no preference file either.
  const Result program = Run({"-", "--ini", source}, kRaw);
  EXPECT_EQ(program.status, 2);
  EXPECT_EQ(program.out, kRaw);
  EXPECT_EQ(program.err.rfind(source + ":1: expected NAME=VALUE", 0), 0u) << program.err;
}

// An engine that writes every semicolon as two never settles: each pass doubles them again.
void DoubleSemicolons(Engine& engine) {
  // Taking one semicolon as the start, the passes give 2, 4, 8, 16 and 32, so no pass returns its
  // own input and the limit of five is reached.
  engine.words[tk::Semicolon] = ";;";
}
// An engine that drops every semicolon makes a text that reads differently.
void DropSemicolons(Engine& engine) {
  // An empty spelling makes the engine write nothing for the token, which joins statements that
  // need a separator between them.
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
    EXPECT_EQ(r.err, b + ":1: unstable after 5 passes\n");
    EXPECT_EQ(r.out.find(b), std::string::npos) << r.out;
    EXPECT_EQ(ReadBytes(b), needs);
    EXPECT_FALSE(fs::exists(dir + "/b.~as"));
  }
  // The file without a semicolon settles as ever and is written.
  EXPECT_EQ(ReadBytes(a), kNoSemicolonFormatted);

  const Result filter = Run({"-"}, needs, DoubleSemicolons);
  EXPECT_EQ(filter.status, 2);
  EXPECT_EQ(filter.out, needs);
  EXPECT_EQ(filter.err, "<stdin>:1: unstable after 5 passes\n");
}

TEST_F(CliTest, TheMeaningGuardKeepsASourceThatWouldReadDifferently) {
  const std::string needs = "begin\n  x:=1; y:=2\nend.\n";
  const std::string a = Put("a.pas", needs);
  const std::string b = Put("b.pas", kNoSemicolon);
  const std::string refused = a + ":2: not replaced: the reformatted text reads differently\n";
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
  const Result both = Run({"--write", "--backup", a, b}, "", DropSemicolons);
  EXPECT_EQ(both.status, 2);
  EXPECT_EQ(both.err, refused);
  EXPECT_EQ(ReadBytes(b), kNoSemicolonFormatted);
  EXPECT_EQ(ReadBytes(dir + "/b.~as"), kNoSemicolon);

  // The filter gives back what it was given.
  const Result filter = Run({"-", "--stdin-filename", "src/a.pas"}, needs, DropSemicolons);
  EXPECT_EQ(filter.status, 2);
  EXPECT_EQ(filter.out, needs);
  EXPECT_EQ(filter.err, "src/a.pas:2: not replaced: the reformatted text reads differently\n");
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
  EXPECT_EQ(r.out, kRaw);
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

TEST_F(CliTest, OptionsStandAnywhereAndTheHelpIsAlwaysAnswered) {
  const std::string raw = Put("raw.pas", kRaw);
  const std::vector<std::vector<std::string>> lists = {
      {raw, "--check"}, {"--check", raw}, {"-j2", "--check", raw}, {"-j", "1", raw, "--check"}};
  for (const auto& args : lists) {
    SCOPED_TRACE(args[0] + " " + args[1]);
    const Result r = Run(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, raw + "\n");
    EXPECT_EQ(r.err, "");
  }
  const Result quiet = Run({"-q", "--check", raw});
  EXPECT_EQ(quiet.status, 1);
  EXPECT_EQ(quiet.out, "");

  const std::string help = Run({"--help"}).out;
  ASSERT_NE(help.find("--check"), std::string::npos);
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"-h"}, {"/?"}, {raw, "--check", "-h"}, {"--bogus", "--help"}, {"-qh"}, {"--jobs", "0", "/?"}}) {
    SCOPED_TRACE(args[0]);
    const Result r = Run(args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, help);
    EXPECT_EQ(r.err, "");
  }
  // A parameter that is neither a file nor an option is a usage error.
  const Result unknown = Run({"--check", raw, "-x"});
  EXPECT_EQ(unknown.status, 2);
  EXPECT_EQ(unknown.out, "");
  EXPECT_NE(unknown.err.find("-x"), std::string::npos) << unknown.err;
  EXPECT_NE(unknown.err.find("(see pastel --help)"), std::string::npos) << unknown.err;
}

TEST_F(CliTest, HelpAndVersionGoToStandardOutput) {
  const Result help = Run({"--help"});
  EXPECT_EQ(help.status, 0);
  for (const char* option : {"--check", "--diff", "--write", "--stdin", "--stdin-filename", "--ini", "--set",
                             "--ext", "--jobs", "--quiet", "--verbose", "--no-backup", "--backup"}) {
    EXPECT_NE(help.out.find(option), std::string::npos) << option;
  }
  EXPECT_EQ(help.out.back(), '\n');
  const Result version = Run({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("pastel ", 0), 0u);
  EXPECT_EQ(version.err, "");
}

// Every message about a file, read by vim's default errorformat as a quickfix list: each is an
// entry of its file and line.
TEST_F(CliTest, EveryMessageIsAQuickfixEntryOfItsFileAndLine) {
  ASSERT_EQ(std::system("command -v vim >/dev/null 2>&1"), 0)
      << "vim is needed (scripts/setup.sh installs it)";
  const std::string bad = Put("bad.pas", kAborts);
  const std::string raw = Put("raw.pas", kRaw);
  const std::string two = Put("two.pas", "program P; begin x:=1; y:=2 end.\n");
  const std::string guarded = Put("guarded.pas", "begin\n  x:=1; y:=2\nend.\n");
  const std::string tree = Put("prefs/a.pas", kRaw);
  WriteBytes(dir + "/prefs/PASTEL.INI", "# layout\nrightm=100\nindent=40\n");
  const std::string record = dir + "/record.ini";
  PutPreferences(record, "leftm=32767");
  fs::create_directory(dir + "/raw.~as");

  std::string messages;
  std::vector<std::pair<std::string, int>> expected;
  const auto add = [&](const Result& r, const std::string& path, int line) {
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err.rfind(path + ":" + std::to_string(line) + ": ", 0), 0u) << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    messages += r.err;
    expected.emplace_back(path, line);
  };
  add(Run({"--check", "--strict", bad}), bad, 2);
  add(Run({"--check", dir + "/missing.pas"}), dir + "/missing.pas", 1);
  add(Run({"--check", two}, "", DoubleSemicolons), two, 1);
  add(Run({"--check", guarded}, "", DropSemicolons), guarded, 2);
  add(Run({"--write", "--backup", raw}), raw, 1);
  add(Run({"--check", tree}), dir + "/prefs/PASTEL.INI", 3);
  add(Run({"--check", "--ini", record, raw}), record, 1);
  add(Run({"--check", "--strict", "-", "--stdin-filename", dir + "/index/a.pas"}, kAborts), dir + "/index/a.pas", 2);
  WriteBytes(dir + "/errors.txt", messages);

  const std::string command = "cd " + dir + " && vim -es -N -u NONE -i NONE -c 'cgetfile errors.txt' -c " +
                              "'call writefile(map(getqflist(), {_, e -> e.valid . \"|\" . "
                              "fnamemodify(bufname(e.bufnr), \":p\") . \"|\" . e.lnum}), \"quickfix.txt\")' "
                              "-c 'qa!' </dev/null >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::string want;
  for (const auto& [path, line] : expected) want += "1|" + path + "|" + std::to_string(line) + "\n";
  EXPECT_EQ(ReadBytes(dir + "/quickfix.txt"), want) << messages;
}

}  // namespace
}  // namespace pastel
