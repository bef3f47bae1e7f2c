// Batches that do not run to their end: killed with SIGKILL at many points of a run over a few
// hundred files, or stopped by SIGINT or SIGTERM. After a kill every source holds its old or its
// new text, every backup its source's old text, and where the file system makes unnamed files no
// temporary file is left beside them but the one new text a kill may catch between the two steps
// that put it in place; a stop request finishes the file being replaced, leaves no temporary file,
// ends the log and exits with 128 + the signal's number.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "batch/batch_sandbox.h"

namespace pastel {
namespace {

using testutil::ReadBytes;
using testutil::Sandbox;
using testutil::SplitLines;
using testutil::WriteBytes;
namespace fs = testutil::fs;
using Clock = std::chrono::steady_clock;

// A program of n statements laid out so that reformatting changes it, in one of four shapes of
// line ends: LF, CR LF with a Ctrl-Z, CR LF without a final line end, LF without one.
std::string Program(int index, int statements) {
  std::string text = "program p" + std::to_string(index) + ";\nvar i,x:integer;\nbegin\n";
  for (int i = 0; i < statements; ++i) {
    text += "x:=x+" + std::to_string(i) + ";if x>" + std::to_string(i) + " then begin x:=0 end;\n";
  }
  text += "end.\n";
  const int shape = index % 4;
  if (shape == 1 || shape == 2) {
    std::string dos;
    for (char c : text) {
      if (c == '\n') dos += '\r';
      dos += c;
    }
    text = dos;
  }
  if (shape == 1) text += '\x1a';
  if (shape == 2) text.resize(text.size() - 2);
  if (shape == 3) text.pop_back();
  return text;
}

// The few hundred sources of a run: mostly small, with two large ones that give the workers
// and the driver something to wait for; every tenth has an older backup already.
struct Corpus {
  static constexpr int kFiles = 300;
  std::map<std::string, std::string> sources;  // name -> text
  std::map<std::string, std::string> backups;  // backup name -> text, those present before

  Corpus() {
    for (int i = 0; i < kFiles; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "f%03d.pas", i);
      const int statements = (i == 3 || i == 150) ? 20000 : 10 + (i * 37) % 200;
      sources[name] = Program(i, statements);
      if (i % 10 == 5) backups[std::string(name).replace(5, 1, "~")] = "an older backup of " + std::string(name) + "\n";
    }
  }

  void WriteTo(const fs::path& dir) const {
    for (const auto& [name, text] : sources) WriteBytes(dir / name, text);
    for (const auto& [name, text] : backups) WriteBytes(dir / name, text);
  }
};

std::string BackupName(const std::string& source) { return std::string(source).replace(5, 1, "~"); }

// A batch started in its own process, so that the test can signal it while it runs.
class RunningBatch {
 public:
  RunningBatch(const Sandbox& box, const std::string& program, const std::vector<std::string>& options) {
    std::vector<std::string> args = {(box.prog / program).string(), (box.src / "*.pas").string()};
    args.insert(args.end(), options.begin(), options.end());
    const std::string out = (box.root / "console.txt").string();
    pid_ = ::fork();
    if (pid_ == 0) {
      // The child: console to a file, default signal handling, then the program.
      const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ::dup2(fd, STDOUT_FILENO);
      ::dup2(fd, STDERR_FILENO);
      ::signal(SIGINT, SIG_DFL);
      ::signal(SIGTERM, SIG_DFL);
      std::vector<char*> argv;
      for (std::string& arg : args) argv.push_back(arg.data());
      argv.push_back(nullptr);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
  }
  ~RunningBatch() {
    if (pid_ > 0 && !waited_) {
      ::kill(pid_, SIGKILL);
      Wait();
    }
  }

  void Signal(int signal) const { ::kill(pid_, signal); }
  // The raw wait status.
  int Wait() {
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    waited_ = true;
    return status;
  }

 private:
  pid_t pid_ = -1;
  bool waited_ = false;
};

bool UnnamedFilesWork(const fs::path& dir) {
  const int fd = ::open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

std::vector<std::string> TemporaryFiles(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with(".pastel")) names.push_back(name);
  }
  return names;
}

class BatchInterruption : public ::testing::TestWithParam<const char*> {
 protected:
  // The texts of a batch run to its end over the corpus, and how long that took.
  void SetUp() override {
    corpus_.WriteTo(reference_.src);
    const Clock::time_point start = Clock::now();
    RunningBatch batch(reference_, GetParam(), {"/B", "/S"});
    const int status = batch.Wait();
    fullRun_ = Clock::now() - start;
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    for (const auto& [name, text] : corpus_.sources) {
      formatted_[name] = ReadBytes(reference_.src / name);
      ASSERT_NE(formatted_[name], text) << name << " is not changed by formatting";
    }
  }

  // Each source holds its old or its new text; each backup holds what it held before or, when it
  // was made or replaced by this run, the source's old text. Returns the names replaced.
  std::set<std::string> ExpectEveryFileWhole(const Sandbox& box, bool replaceBackups) const {
    std::set<std::string> replaced;
    for (const auto& [name, text] : corpus_.sources) {
      const std::string now = ReadBytes(box.src / name);
      const bool isOld = now == text;
      EXPECT_TRUE(isOld || now == formatted_.at(name)) << name << " holds neither its old nor its new text";
      if (!isOld) replaced.insert(name);
      const std::string backup = BackupName(name);
      const auto before = corpus_.backups.find(backup);
      if (!fs::exists(box.src / backup)) {
        // Only a backup to be replaced may be missing, and only while its source is still old
        // (it gives way just before the source's old file takes its name).
        EXPECT_TRUE(before == corpus_.backups.end() || (replaceBackups && isOld)) << backup << " is lost";
        EXPECT_TRUE(isOld) << name << " was replaced without a backup";
        continue;
      }
      const std::string held = ReadBytes(box.src / backup);
      const bool keptOld = before != corpus_.backups.end() && held == before->second;
      EXPECT_TRUE(held == text || keptOld) << backup << " holds neither the old text nor the older backup";
      if (before != corpus_.backups.end() && !replaceBackups) {
        EXPECT_TRUE(keptOld) << backup << " was replaced";
      }
    }
    return replaced;
  }

  // A new text has a name of its own only between the two steps that put it in place (its name
  // made from its unnamed file, then exchanged with the source): no single step can give a source
  // a new file, and an exchange needs a name to take it from. The exchange leaves the old file
  // under that name until the next step removes it (the old file lives on as the backup, or goes
  // where the backup is kept). A kill between those steps leaves that one name, holding the new
  // text of a source that still holds its old text, or the old text of a source that holds its
  // new one; nothing else may be left.
  void ExpectAtMostTheTextBeingPutInPlace(const Sandbox& box) const {
    const std::vector<std::string> left = TemporaryFiles(box.src);
    ASSERT_LE(left.size(), 1u) << "temporary files left: " << left.size();
    if (left.empty()) return;
    const std::string held = ReadBytes(box.src / left.front());
    bool beingPutInPlace = false;
    for (const auto& [name, text] : corpus_.sources) {
      const std::string now = ReadBytes(box.src / name);
      if (held == formatted_.at(name) && now == text) beingPutInPlace = true;
      if (held == text && now == formatted_.at(name)) beingPutInPlace = true;
    }
    EXPECT_TRUE(beingPutInPlace) << left.front() << " is neither the new text of a source still holding its old "
                                 << "text nor the old text of a source holding its new one";
  }

  Corpus corpus_;
  Sandbox reference_;
  std::map<std::string, std::string> formatted_;
  Clock::duration fullRun_{};
};

TEST_P(BatchInterruption, KilledAnywhereLeavesWholeFilesAndNoStrayTemporaryFile) {
  constexpr int kPoints = 40;
  for (const bool replaceBackups : {false, true}) {
    for (int point = 0; point < kPoints; ++point) {
      SCOPED_TRACE("kill point " + std::to_string(point) + (replaceBackups ? " with /R" : ""));
      Sandbox box;
      corpus_.WriteTo(box.src);
      const bool unnamed = UnnamedFilesWork(box.src);
      // The points spread over the time of a whole run, from the program's start on.
      const auto delay = fullRun_ * (point + 1) / (kPoints + 1);
      RunningBatch batch(box, GetParam(), {replaceBackups ? "/BSR" : "/BS"});
      std::this_thread::sleep_for(delay);
      batch.Signal(SIGKILL);
      batch.Wait();
      ExpectEveryFileWhole(box, replaceBackups);
      if (unnamed) ExpectAtMostTheTextBeingPutInPlace(box);
      if (HasFailure()) return;
    }
  }
}

TEST_P(BatchInterruption, StopSignalsFinishTheFileAndEndTheLog) {
  const struct {
    int signal;
    const char* name;
    int status;
  } rows[] = {{SIGINT, "SIGINT", 130}, {SIGTERM, "SIGTERM", 143}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Sandbox box;
    corpus_.WriteTo(box.src);
    RunningBatch batch(box, GetParam(), {"/B"});
    // The signal comes once the log exists: the batch catches it from before then.
    while (!fs::exists(box.LogPath())) std::this_thread::sleep_for(std::chrono::microseconds(200));
    batch.Signal(row.signal);
    const int status = batch.Wait();
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), row.status);

    const std::set<std::string> replaced = ExpectEveryFileWhole(box, false);
    EXPECT_EQ(TemporaryFiles(box.src), std::vector<std::string>{});
    EXPECT_LT(replaced.size(), corpus_.sources.size()) << "the batch ran to its end before the signal";

    // Every file the log names was finished: replaced, its backup line logged. The files after
    // it are untouched.
    const std::vector<std::string> log = box.LogLines();
    ASSERT_GE(log.size(), 3u);
    const std::string stopped = std::string("Stopped by ") + row.name + ".";
    EXPECT_EQ(log[log.size() - 2], stopped);
    EXPECT_EQ(log.back(), "*** MemAvail # MaxAvail #");
    std::set<std::string> named;
    std::size_t outcomes = 0;
    for (const std::string& line : log) {
      if (line.starts_with("SourceFileName: ")) named.insert(fs::path(line.substr(16)).filename().string());
      if (line.find(" saved as ") != std::string::npos || line.ends_with(" -- existing backup not replaced ")) {
        ++outcomes;
      }
    }
    EXPECT_EQ(outcomes, named.size());
    EXPECT_EQ(replaced, named);
    for (const auto& [name, text] : corpus_.sources) {
      if (!named.contains(name)) {
        EXPECT_EQ(fs::exists(box.src / BackupName(name)), corpus_.backups.contains(BackupName(name))) << name;
      }
    }
    const std::vector<std::string> console = SplitLines(ReadBytes(box.root / "console.txt"));
    ASSERT_GE(console.size(), 3u);
    EXPECT_EQ(console[console.size() - 3], stopped);
    EXPECT_EQ(console[console.size() - 2], "PASTEL -- done");
  }
}

INSTANTIATE_TEST_SUITE_P(Programs, BatchInterruption, ::testing::Values("pastel", "pastelw"));

}  // namespace
}  // namespace pastel
