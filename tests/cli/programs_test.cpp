// The modern command line of the built programs, run as processes without a display: what goes
// to standard output and what to standard error, the exit statuses, and that pastelw answers
// like pastel without opening a window.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "batch/batch_sandbox.h"

namespace pastel {
namespace {

namespace fs = std::filesystem;
using testutil::Quote;
using testutil::ReadBytes;
using testutil::Sandbox;
using testutil::WriteBytes;

const std::string kRaw = "program P; begin x:=1 end.\n";
const std::string kAborts = "program P;\nend;\nbegin end.\n";

// The status stays at -1 when std::system fails or the shell does not end by exiting, so such a
// run matches none of the statuses 0, 1 and 2.
struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

class ProgramCommandLine : public ::testing::TestWithParam<const char*> {
 protected:
  // Runs the program in the source folder with no display to reach and input on standard input.
  // With asUser set the program runs under that uid and gid.
  Outcome Run(const std::vector<std::string>& args, const std::string& input = "", int asUser = -1) const {
    const fs::path in = box.root / "stdin.txt";
    const fs::path out = box.root / "stdout.txt";
    const fs::path err = box.root / "stderr.txt";
    WriteBytes(in, input);
    std::string command = "cd " + Quote(box.src.string()) + " && ";
    if (asUser >= 0) {
      const std::string id = std::to_string(asUser);
      command += "setpriv --reuid=" + id + " --regid=" + id + " --clear-groups -- ";
    }
    command += "env -u DISPLAY -u WAYLAND_DISPLAY " + Quote((box.prog / GetParam()).string());
    for (const std::string& arg : args) command += " " + Quote(arg);
    // The shell opens these files before setpriv changes the user, so the program needs no
    // permission of its own to write them.
    command += " <" + Quote(in.string()) + " >" + Quote(out.string()) + " 2>" + Quote(err.string());
    const int raw = std::system(command.c_str());
    Outcome outcome;
    // std::system returns a wait status, not the exit code: on Linux a program that exits with 2
    // gives 512 here, which WEXITSTATUS turns back into 2.
    if (raw != -1 && WIFEXITED(raw)) outcome.status = WEXITSTATUS(raw);
    outcome.out = ReadBytes(out);
    outcome.err = ReadBytes(err);
    return outcome;
  }
  std::string Program() const { return GetParam(); }

  Sandbox box;
};

TEST_P(ProgramCommandLine, HelpAndVersionNeedNoDisplay) {
  const Outcome version = Run({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind(Program() + " ", 0), 0u) << version.out;
  // The first newline being the last byte means exactly one line. Empty text would pass as well,
  // since npos equals 0 - 1 in size_t, so the check of the beginning is needed beside it.
  EXPECT_EQ(version.out.find('\n'), version.out.size() - 1) << version.out;
  EXPECT_EQ(version.err, "");

  const Outcome help = Run({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("--check"), std::string::npos) << help.out;
  EXPECT_NE(help.out.find("Exit status"), std::string::npos) << help.out;
  EXPECT_EQ(help.err, "");
}

TEST_P(ProgramCommandLine, OptionsAnywhereChooseTheModernLineAndTheHelpIsAlwaysShown) {
  WriteBytes(box.src / "raw.pas", kRaw);
  // --check stands after the file name, after another option, and after one with its value
  // attached (-j2). Status 1 is expected each time because raw.pas is not formatted yet.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"raw.pas", "--check"}, {"-q", "--check", "raw.pas"}, {"-j2", "--check", "raw.pas"}}) {
    SCOPED_TRACE(args[0]);
    const Outcome r = Run(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, args[0] == "-q" ? "" : "raw.pas\n");
    EXPECT_EQ(r.err, "");
  }
  for (const char* help : {"-h", "/?", "--help"}) {
    SCOPED_TRACE(help);
    const Outcome r = Run({"raw.pas", help});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("--check"), std::string::npos) << r.out;
    EXPECT_EQ(r.err, "");
  }
  EXPECT_EQ(ReadBytes(box.src / "raw.pas"), kRaw);
}

TEST_P(ProgramCommandLine, ADictionaryPastItsLimitIsAFailureThatKeepsEveryText) {
  WriteBytes(box.src / "raw.pas", kRaw);
  std::string lines;
  for (int i = 0; i < 16381; ++i) lines += "Word" + std::to_string(i) + "\n";
  const fs::path cap = box.prog / "PASTEL.CAP";
  WriteBytes(cap, lines);
  const std::string message =
      cap.string() + ":16381: Dictionary overflow.  Maximum size is 16380 entries.  Delete some unused words "
                     "and try again.\n";

  // The filter returns its input byte for byte along with status 2, so a caller that replaces a
  // text by the filter's output does not lose it.
  const Outcome filter = Run({"-", "--set", "usedict=1"}, kRaw);
  EXPECT_EQ(filter.status, 2);
  EXPECT_EQ(filter.out, kRaw);
  EXPECT_EQ(filter.err, message);
  for (const char* mode : {"--check", "--diff", "--write"}) {
    SCOPED_TRACE(mode);
    const Outcome r = Run({mode, "--set", "usedict=1", "raw.pas"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, message);
    EXPECT_EQ(ReadBytes(box.src / "raw.pas"), kRaw);
  }
  // One line fewer is within the limit.
  WriteBytes(cap, lines.substr(0, lines.size() - std::string("Word16380\n").size()));
  // Cutting the last 10 bytes, Word16380 and its newline, leaves Word0 to Word16379, exactly 16380
  // entries, and the same command now formats.
  const Outcome within = Run({"-", "--set", "usedict=1"}, kRaw);
  EXPECT_EQ(within.status, 0);
  EXPECT_NE(within.out, kRaw);
  EXPECT_EQ(within.err, "");
}

TEST_P(ProgramCommandLine, ResultsGoToStandardOutputAndMessagesToStandardError) {
  WriteBytes(box.src / "raw.pas", kRaw);
  WriteBytes(box.src / "bad.pas", kAborts);

  const Outcome check = Run({"--check", "raw.pas"});
  EXPECT_EQ(check.status, 1);
  EXPECT_EQ(check.out, "raw.pas\n");
  EXPECT_EQ(check.err, "");

  // Status 2 outranks the 1 that raw.pas alone would give, and the failure of bad.pas does not
  // keep raw.pas from being listed.
  const Outcome failed = Run({"--check", "--strict", "raw.pas", "bad.pas"});
  EXPECT_EQ(failed.status, 2);
  EXPECT_EQ(failed.out, "raw.pas\n");
  EXPECT_EQ(failed.err.rfind("bad.pas:2: Abort at line 2.", 0), 0u) << failed.err;
  EXPECT_EQ(failed.err.find('\n'), failed.err.size() - 1) << failed.err;
  // Without --strict the line the engine cannot read is copied unchanged, and said so.
  const Outcome tolerated = Run({"--check", "raw.pas", "bad.pas"});
  // A tolerated line is no failure, so the status falls back to 1. bad.pas is listed too, because
  // the rest of it would change.
  EXPECT_EQ(tolerated.status, 1);
  EXPECT_EQ(tolerated.out, "raw.pas\nbad.pas\n");
  EXPECT_EQ(tolerated.err,
            "bad.pas:2: note: lines 2-2 copied unchanged (Abort at line 2. Nest_Error -- unexpected end)\n");

  // No progress dots and no memory figures, on either stream.
  const Outcome write = Run({"--write", "raw.pas"});
  EXPECT_EQ(write.status, 0);
  EXPECT_EQ(write.out, "");
  EXPECT_EQ(write.err, "");
  EXPECT_NE(ReadBytes(box.src / "raw.pas"), kRaw);
  EXPECT_EQ(Run({"--check", "raw.pas"}).status, 0);
}

TEST_P(ProgramCommandLine, TheFilterGivesBackWhatItCannotFormat) {
  const Outcome ok = Run({"-"}, kRaw);
  EXPECT_EQ(ok.status, 0);
  EXPECT_NE(ok.out, kRaw);
  EXPECT_NE(ok.out.find("  x := 1\n"), std::string::npos) << ok.out;
  EXPECT_EQ(ok.err, "");

  // The test creates no src/bad.pas: the name only labels the message, while the text comes from
  // standard input.
  const Outcome bad = Run({"--stdin", "--strict", "--stdin-filename", "src/bad.pas"}, kAborts);
  EXPECT_EQ(bad.status, 2);
  EXPECT_EQ(bad.out, kAborts);
  EXPECT_EQ(bad.err.rfind("src/bad.pas:2: Abort at line 2.", 0), 0u) << bad.err;
}

TEST_P(ProgramCommandLine, ADirectoryThatCannotBeReadIsReportedInItsPlace) {
  fs::create_directories(box.src / "tree/locked");
  fs::create_directories(box.src / "tree/open");
  WriteBytes(box.src / "tree/a.pas", kRaw);
  WriteBytes(box.src / "tree/locked/b.pas", kRaw);
  WriteBytes(box.src / "tree/open/c.pas", kRaw);
  // The program runs as the unprivileged user when the test runs as root, who may read anything.
  const int user = ::geteuid() == 0 ? 65534 : -1;
  // The other user must be able to pass through every folder on the way down. Permissions are
  // added, so none already there is lost.
  for (const fs::path& path : {box.root, box.src, box.src / "tree", box.src / "tree/open"}) {
    fs::permissions(path, fs::perms::all, fs::perm_options::add);
  }
  fs::permissions(box.src / "tree/locked", fs::perms::none);

  const Outcome r = Run({"--check", "tree"}, "", user);
  // Restored before the checks, so that the folder can be removed with the sandbox whatever they
  // find.
  fs::permissions(box.src / "tree/locked", fs::perms::owner_all);
  EXPECT_EQ(r.status, 2);
  // The walk goes on after the locked folder, so c.pas is still checked. The unreadable folder
  // raises the status from 1 to 2.
  EXPECT_EQ(r.out, "tree/a.pas\ntree/open/c.pas\n");
  EXPECT_EQ(r.err, "tree/locked:1: cannot read: Permission denied\n");
}

TEST_P(ProgramCommandLine, AUsageErrorIsOneLineAndStatusTwo) {
  const Outcome r = Run({"--check", "--jobs", "0", "."});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, Program() + ": --jobs: expected a whole number from 1 up, not \"0\" (see " + Program() +
                       " --help)\n");
}

INSTANTIATE_TEST_SUITE_P(Programs, ProgramCommandLine, ::testing::Values("pastel", "pastelw"));

// The longest line of a text.
std::size_t Widest(const std::string& text) {
  std::size_t widest = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    // A last line without a newline ends at the end of the text; at then becomes size + 1 and the
    // loop stops.
    if (end == std::string::npos) end = text.size();
    widest = std::max(widest, end - at);
    at = end + 1;
  }
  return widest;
}

// The helper programs answer a wrong command line with a usage error (one line, status 2), never
// with an uncaught exception, and their help fits 80 columns as pastel's does.
TEST(HelperPrograms, AWrongCommandLineIsAUsageErrorAndTheHelpFitsEightyColumns) {
  Sandbox box;
  // Unlike Run, this takes the program straight from the build folder and leaves the display
  // variables alone. Standard input is /dev/null, so a helper that reads it meets the end at once
  // instead of waiting.
  const auto run = [&](const std::string& program, const std::vector<std::string>& args) {
    const fs::path out = box.root / "stdout.txt";
    const fs::path err = box.root / "stderr.txt";
    std::string command =
        "cd " + Quote(box.src.string()) + " && " + Quote(std::string(PASTEL_BIN_DIR "/") + program);
    for (const std::string& arg : args) command += " " + Quote(arg);
    command += " </dev/null >" + Quote(out.string()) + " 2>" + Quote(err.string());
    const int raw = std::system(command.c_str());
    Outcome outcome;
    if (raw != -1 && WIFEXITED(raw)) outcome.status = WEXITSTATUS(raw);
    outcome.out = ReadBytes(out);
    outcome.err = ReadBytes(err);
    return outcome;
  };
  WriteBytes(box.src / "a.pas", kRaw);
  const std::vector<std::pair<std::string, std::vector<std::string>>> wrong = {
      {"pastelfmt", {"--parts", "x"}},
      {"pastelfmt", {"--parts"}},
      {"pastelfmt", {"--bogus"}},
      {"pastelfmt", {"a.ini", "b.ini"}},
      {"pastelcheck", {}},
      {"pastelcheck", {"a.pas"}},
      {"pastelcheck", {"a.pas", "a.pas", "a.pas"}},
      {"pastelcheck", {"--filler", "ab", "a.pas", "a.pas"}},
      {"pastelcheck", {"--pairs", "list", "a.pas"}},
      {"pastelprefs", {}},
      {"pastelprefs", {"--show"}},
      {"pastelprefs", {"--show", "a.ini", "b.ini"}},
      {"pastelprefs", {"-x"}},
  };
  for (const auto& [program, args] : wrong) {
    SCOPED_TRACE(program + (args.empty() ? "" : " " + args[0]));
    const Outcome r = run(program, args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind(program + ": ", 0), 0u) << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
  }
  // A preference file pastelfmt cannot use is said with the preference checks' words.
  WriteBytes(box.src / "wide.txt", "indent=40\n");
  const Outcome refused = run("pastelfmt", {"wide.txt"});
  EXPECT_EQ(refused.status, 2);
  EXPECT_EQ(refused.err, "wide.txt:1: Indent spaces out of range (0,10)\n");
  // The forms that worked before still do.
  EXPECT_EQ(run("pastelcheck", {"a.pas", "a.pas"}).status, 0);
  EXPECT_EQ(run("pastelcheck", {"a.pas", "a.pas", "--filler", "="}).status, 0);
  // The order matters from here: this run stores p.ini, and the next two read it.
  EXPECT_EQ(run("pastelprefs", {"p.ini", "indent=4", "filler=="}).status, 0);
  EXPECT_NE(run("pastelprefs", {"--show", "p.ini"}).out.find("\nindent=4\n"), std::string::npos);
  EXPECT_EQ(run("pastelfmt", {"--parts", "2", "p.ini"}).status, 0);

  for (const char* program : {"pastel", "pastelfmt", "pastelcheck", "pastelprefs"}) {
    SCOPED_TRACE(program);
    const Outcome help = run(program, {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out, "");
    EXPECT_LE(Widest(help.out), 80u) << help.out;
  }
}

}  // namespace
}  // namespace pastel
