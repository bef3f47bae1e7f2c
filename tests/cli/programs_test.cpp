// The modern command line of the built programs, run as processes without a display: what goes
// to standard output and what to standard error, the exit statuses, and that pastelw answers
// like pastel without opening a window.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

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
    command += " <" + Quote(in.string()) + " >" + Quote(out.string()) + " 2>" + Quote(err.string());
    const int raw = std::system(command.c_str());
    Outcome outcome;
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
  EXPECT_EQ(version.out.find('\n'), version.out.size() - 1) << version.out;
  EXPECT_EQ(version.err, "");

  const Outcome help = Run({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("--check"), std::string::npos) << help.out;
  EXPECT_NE(help.out.find("Exit status"), std::string::npos) << help.out;
  EXPECT_EQ(help.err, "");
}

TEST_P(ProgramCommandLine, ResultsGoToStandardOutputAndMessagesToStandardError) {
  WriteBytes(box.src / "raw.pas", kRaw);
  WriteBytes(box.src / "bad.pas", kAborts);

  const Outcome check = Run({"--check", "raw.pas"});
  EXPECT_EQ(check.status, 1);
  EXPECT_EQ(check.out, "raw.pas\n");
  EXPECT_EQ(check.err, "");

  const Outcome failed = Run({"--check", "--strict", "raw.pas", "bad.pas"});
  EXPECT_EQ(failed.status, 2);
  EXPECT_EQ(failed.out, "raw.pas\n");
  EXPECT_EQ(failed.err.rfind("bad.pas:2: Abort at line 2.", 0), 0u) << failed.err;
  EXPECT_EQ(failed.err.find('\n'), failed.err.size() - 1) << failed.err;
  // Without --strict the line the engine cannot read is copied unchanged, and said so.
  const Outcome tolerated = Run({"--check", "raw.pas", "bad.pas"});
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
  for (const fs::path& path : {box.root, box.src, box.src / "tree", box.src / "tree/open"}) {
    fs::permissions(path, fs::perms::all, fs::perm_options::add);
  }
  fs::permissions(box.src / "tree/locked", fs::perms::none);

  const Outcome r = Run({"--check", "tree"}, "", user);
  fs::permissions(box.src / "tree/locked", fs::perms::owner_all);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "tree/a.pas\ntree/open/c.pas\n");
  EXPECT_EQ(r.err, "tree/locked: cannot read: Permission denied\n");
}

TEST_P(ProgramCommandLine, AUsageErrorIsOneLineAndStatusTwo) {
  const Outcome r = Run({"--check", "--jobs", "0", "."});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, Program() + ": --jobs: expected a whole number from 1 up, not \"0\" (see " + Program() +
                       " --help)\n");
}

INSTANTIATE_TEST_SUITE_P(Programs, ProgramCommandLine, ::testing::Values("pastel", "pastelw"));

}  // namespace
}  // namespace pastel
