// End-to-end runs of the built programs in batch mode: log and console lines, backups, the
// silent option, the stop-or-continue rules after an abort, line ends, and the start without B.
// Every case runs with both programs, which must behave alike.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "batch/batch_sandbox.h"
#include "engine/engine.h"

namespace pastel {
namespace {

using testutil::ReadBytes;
using testutil::RunResult;
using testutil::Sandbox;
using testutil::WriteBytes;
using testutil::fs::path;
namespace fs = testutil::fs;

// Sources whose reformatted text clearly differs from the input.
constexpr std::string_view kFirst = "program first;\nbegin\nx:=1;y:=2\nend.\n";
constexpr std::string_view kSecond =
    "program second;\nvar i:integer;\nbegin\nfor i:=1 to 3 do writeln(i)\nend.\n";
constexpr std::string_view kThird = "program third;\nbegin\nif a then b:=1 else b:=2\nend.\n";
// The scanner stops at the '!' on line 3.
constexpr std::string_view kBroken = "program broken;\nbegin\n  x := 1 ! 2\nend.\n";

// What the engine makes of text with the default preferences, computed in this process.
FormatResult FormatWithDefaults(std::string_view text) {
  ProgramFiles files;
  files.SetDirectory((fs::temp_directory_path() / "pastel-no-side-files/").string());
  Engine engine(files);
  return FormatText(engine, text, Settings{});
}

std::string Formatted(std::string_view text) {
  FormatResult result = FormatWithDefaults(text);
  EXPECT_EQ(result.kind, ErrorKind::No) << result.report;
  return result.output;
}

class BatchRun : public ::testing::TestWithParam<const char*> {
 protected:
  RunResult Run(const std::vector<std::string>& args) { return box.Run(GetParam(), args); }

  void Put(const std::string& name, std::string_view text) { WriteBytes(box.src / name, std::string(text)); }
  std::string Get(const std::string& name) const { return ReadBytes(box.src / name); }
  bool Exists(const std::string& name) const { return fs::exists(box.src / name); }
  std::string Spec(const std::string& pattern) const { return box.Source(pattern); }

  // The console line of a file being formatted: its line count and the progress dots.
  std::string LinesLine(const std::string& name, int count) const {
    return box.Source(name) + " " + std::to_string(count) + " lines.";
  }
  std::string SavedLine(const std::string& name, const std::string& backup) const {
    return box.Source(name) + " saved as " + box.Source(backup);
  }
  std::string KeptLine(const std::string& backup) const {
    return box.Source(backup) + " -- existing backup not replaced ";
  }
  std::vector<std::string> Closing() const {
    return {"PASTEL -- done", "LogFile -- " + box.LogPath().string()};
  }

  std::vector<std::string> SourceFolderNames() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(box.src)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  static void ExpectClean(const RunResult& r) {
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.errors, "");
  }
  // A batch that failed ends with status 2; its messages are on the console and in the log.
  static void ExpectFailed(const RunResult& r) {
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.errors, "");
  }

  Sandbox box;
};

const std::string kMemLog = "MemAvail # MaxAvail #";
const std::string kMemHeader = "*** MemAvail # MaxAvail #";

TEST_P(BatchRun, ReformatsEveryMatchInByteOrderAndKeepsBackups) {
  // Byte order puts the capital B before the small a.
  Put("a.pas", kFirst);
  Put("B.pas", kSecond);
  Put("notes.txt", "x:=1\n");
  Put(".hidden.pas", kThird);
  const RunResult r = Run({Spec("*.pas"), "/B"});
  ExpectClean(r);

  EXPECT_EQ(box.LogLines(), (std::vector<std::string>{
                                kMemHeader,
                                "",
                                "SourceFileName: " + box.Source("B.pas"),
                                kMemLog,
                                SavedLine("B.pas", "B.~as"),
                                "",
                                "SourceFileName: " + box.Source("a.pas"),
                                kMemLog,
                                SavedLine("a.pas", "a.~as"),
                                kMemHeader,
                            }));
  std::vector<std::string> console{
      kMemLog, LinesLine("B.pas", 5), SavedLine("B.pas", "B.~as"),
      kMemLog, LinesLine("a.pas", 4), SavedLine("a.pas", "a.~as"),
  };
  for (const std::string& line : Closing()) console.push_back(line);
  EXPECT_EQ(r.console, console);

  const std::string first = Formatted(kFirst);
  const std::string second = Formatted(kSecond);
  ASSERT_NE(first, kFirst);
  ASSERT_NE(second, kSecond);
  EXPECT_EQ(Get("a.pas"), first);
  EXPECT_EQ(Get("B.pas"), second);
  EXPECT_EQ(Get("a.~as"), kFirst);
  EXPECT_EQ(Get("B.~as"), kSecond);
  // The scratch file stays and holds the last file's output.
  EXPECT_EQ(ReadBytes(box.ScratchPath()), first);
  // Files the pattern does not match are left alone.
  EXPECT_EQ(Get("notes.txt"), "x:=1\n");
  EXPECT_EQ(Get(".hidden.pas"), kThird);
  EXPECT_FALSE(Exists(".hidden.~as"));
}

TEST_P(BatchRun, SecondRunKeepsBackupsUnlessReplaceIsGiven) {
  Put("a.pas", kFirst);
  ExpectClean(Run({Spec("a.pas"), "/B"}));
  const std::string once = Formatted(kFirst);
  ASSERT_EQ(Get("a.pas"), once);

  // Without R the backup keeps the oldest version; the source is still replaced.
  Put("a.pas", kThird);
  const RunResult again = Run({Spec("a.pas"), "/B"});
  ExpectClean(again);
  EXPECT_EQ(box.LogLines(),
            (std::vector<std::string>{kMemHeader, "", "SourceFileName: " + box.Source("a.pas"), kMemLog,
                                      KeptLine("a.~as"), kMemHeader}));
  std::vector<std::string> console{kMemLog, LinesLine("a.pas", 4), KeptLine("a.~as")};
  for (const std::string& line : Closing()) console.push_back(line);
  EXPECT_EQ(again.console, console);
  EXPECT_EQ(Get("a.~as"), kFirst);
  EXPECT_EQ(Get("a.pas"), Formatted(kThird));

  // With R the backup takes the source as it is before this run.
  const std::string beforeReplace = Get("a.pas");
  const RunResult replaced = Run({Spec("a.pas"), "/B", "/r"});
  ExpectClean(replaced);
  EXPECT_EQ(box.LogLines(),
            (std::vector<std::string>{kMemHeader, "", "SourceFileName: " + box.Source("a.pas"), kMemLog,
                                      SavedLine("a.pas", "a.~as"), kMemHeader}));
  EXPECT_EQ(Get("a.~as"), beforeReplace);
  EXPECT_EQ(Get("a.pas"), Formatted(beforeReplace));
}

// `pastel '*.*' /B` after a first run matches the backups too: a file whose backup name is its
// own name is left as it is, with a line that says so (also when silent), and the others are
// formatted as ever.
TEST_P(BatchRun, AFileThatIsItsOwnBackupIsSkipped) {
  Put("LEDGER.PAS", kFirst);
  ExpectClean(Run({Spec("LEDGER.PAS"), "/B"}));
  ASSERT_EQ(Get("LEDGER.~AS"), kFirst);
  Put("LEDGER.PAS", kSecond);
  const std::string skipped = box.Source("LEDGER.~AS") + " -- is its own backup, skipped";
  for (const char* silent : {"/B", "/BS"}) {
    const RunResult r = Run({Spec("*.*"), silent});
    ExpectClean(r);
    EXPECT_EQ(Get("LEDGER.~AS"), kFirst) << silent;
    EXPECT_EQ(Get("LEDGER.PAS"), Formatted(kSecond)) << silent;
    const std::vector<std::string> log = box.LogLines();
    EXPECT_EQ(std::vector<std::string>(log.end() - 5, log.end()),
              (std::vector<std::string>{"", "SourceFileName: " + box.Source("LEDGER.~AS"), kMemLog, skipped, kMemHeader}))
        << silent;
    EXPECT_NE(std::find(r.console.begin(), r.console.end(), skipped), r.console.end()) << silent;
  }
}

// Two sources whose backups share a name: the first in the batch's order has it, the second has
// no backup name of its own and is left as it is, with or without R; the batch goes on and its
// exit status says a file was left alone. A source without an extension has no backup name at
// all.
TEST_P(BatchRun, ASourceWithoutABackupNameOfItsOwnIsNotReplaced) {
  for (const bool replace : {false, true}) {
    SCOPED_TRACE(replace ? "with R" : "without R");
    fs::remove(box.src / "a.~as");
    Put("a.bas", kFirst);
    Put("a.pas", kSecond);
    Put("b.pas", kThird);
    const RunResult r = Run({Spec("?.?as"), replace ? "/BR" : "/B"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(box.LogLines(),
              (std::vector<std::string>{kMemHeader, "", "SourceFileName: " + box.Source("a.bas"), kMemLog,
                                        SavedLine("a.bas", "a.~as"), "", "SourceFileName: " + box.Source("a.pas"),
                                        kMemLog, box.Source("a.pas") + " -- no backup name of its own, not replaced",
                                        "", "SourceFileName: " + box.Source("b.pas"), kMemLog,
                                        SavedLine("b.pas", "b.~as"), kMemHeader}));
    EXPECT_EQ(Get("a.~as"), kFirst);
    EXPECT_EQ(Get("a.bas"), Formatted(kFirst));
    EXPECT_EQ(Get("a.pas"), kSecond);
    EXPECT_EQ(Get("b.pas"), Formatted(kThird));
    fs::remove(box.src / "b.~as");
  }
  Put("noext", kFirst);
  const RunResult r = Run({Spec("noext"), "/B"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(Get("noext"), kFirst);
  EXPECT_NE(std::find(r.console.begin(), r.console.end(),
                      box.Source("noext") + " -- no backup name of its own, not replaced"),
            r.console.end());
}

// A file is taken once whatever names it has among the matches: a second name of the same file
// is not formatted again (its text would become the backup of the first name's new text).
TEST_P(BatchRun, AFileUnderTwoNamesIsTakenOnce) {
  Put("a.pas", kFirst);
  fs::create_hard_link(box.src / "a.pas", box.src / "b.pas");
  const RunResult r = Run({Spec("*.pas"), "/B"});
  ExpectClean(r);
  EXPECT_EQ(Get("a.~as"), kFirst);
  EXPECT_FALSE(fs::exists(box.src / "b.~as"));
  EXPECT_EQ(Get("a.pas"), Formatted(kFirst));
  EXPECT_EQ(Get("b.pas"), kFirst);  // the old file's other name
}

TEST_P(BatchRun, SilentShowsOnlyMemoryLinesPerFile) {
  Put("a.pas", kFirst);
  Put("b.pas", kSecond);
  const RunResult r = Run({Spec("*.pas"), "/BS"});
  ExpectClean(r);
  std::vector<std::string> console{kMemLog, kMemLog};
  for (const std::string& line : Closing()) console.push_back(line);
  EXPECT_EQ(r.console, console);
  // The log is as full as without S.
  EXPECT_EQ(box.LogLines(), (std::vector<std::string>{
                                kMemHeader, "", "SourceFileName: " + box.Source("a.pas"), kMemLog,
                                SavedLine("a.pas", "a.~as"), "", "SourceFileName: " + box.Source("b.pas"),
                                kMemLog, SavedLine("b.pas", "b.~as"), kMemHeader}));
  EXPECT_EQ(Get("a.pas"), Formatted(kFirst));
  EXPECT_EQ(Get("b.~as"), kSecond);
}

TEST_P(BatchRun, AbortInTheSecondOfThreeFilesStopsTheBatch) {
  Put("a.pas", kFirst);
  Put("b.pas", kBroken);
  Put("c.pas", kThird);
  const RunResult r = Run({Spec("*.pas"), "/B"});
  ExpectFailed(r);

  const FormatResult broken = FormatWithDefaults(kBroken);
  ASSERT_EQ(broken.kind, ErrorKind::Unknown_Token);
  EXPECT_EQ(box.LogLines(), (std::vector<std::string>{
                                kMemHeader, "", "SourceFileName: " + box.Source("a.pas"), kMemLog,
                                SavedLine("a.pas", "a.~as"), "", "SourceFileName: " + box.Source("b.pas"),
                                kMemLog, broken.report, kMemHeader}));
  std::vector<std::string> console{kMemLog, LinesLine("a.pas", 4), SavedLine("a.pas", "a.~as"),
                                   kMemLog, LinesLine("b.pas", 4), "Error in processing, see LogFile."};
  for (const std::string& line : Closing()) console.push_back(line);
  EXPECT_EQ(r.console, console);

  EXPECT_EQ(Get("a.pas"), Formatted(kFirst));
  EXPECT_EQ(Get("a.~as"), kFirst);
  EXPECT_EQ(Get("b.pas"), kBroken);
  EXPECT_EQ(Get("c.pas"), kThird);
  EXPECT_FALSE(Exists("b.~as"));
  EXPECT_FALSE(Exists("c.~as"));
  // The scratch file holds the broken run's partial text; a new text made ahead for c.pas is
  // dropped with its temporary file.
  EXPECT_EQ(ReadBytes(box.ScratchPath()), broken.output);
  EXPECT_EQ(SourceFolderNames(), (std::vector<std::string>{"a.pas", "a.~as", "b.pas", "c.pas"}));
}

// A PASTEL.INI whose record fails the preference checks formats no file: the console and the
// log name the file and the field at fault, and the batch ends with status 2, every source,
// the preference file and the folder as they were.
TEST_P(BatchRun, APreferenceFileThatFailsTheChecksFormatsNoFile) {
  const struct {
    const char* pairs;
    const char* named;
  } rows[] = {
      {"leftm=32767", "leftm=32767: Left Margin out of range (0,80)"},
      {"rightm=128", "rightm=128: Right margin < 128 -- condition failed"},
      {"scratch=.pas", "scratch=.pas: .pas -- bad file extension"},
      {"indent=-3", "indent=-3: Indent spaces out of range (0,10)"},
  };
  Put("a.pas", kFirst);
  Put("b.pas", kSecond);
  const fs::path ini = box.prog / "PASTEL.INI";
  for (const auto& row : rows) {
    Settings bad;
    ASSERT_EQ(ApplySettingsText(bad, row.pairs), "");
    const SettingsBytes record = EncodeSettings(bad);
    const std::string file(record.begin(), record.end());
    WriteBytes(ini, file);
    const RunResult r = Run({Spec("*.pas"), "/B"});
    ExpectFailed(r);
    const std::string refusal = "Preferences in " + ini.string() + " not used: " + row.named;
    std::vector<std::string> console{refusal, "Error in processing, see LogFile."};
    for (const std::string& line : Closing()) console.push_back(line);
    EXPECT_EQ(r.console, console) << row.pairs;
    EXPECT_EQ(box.LogLines(), (std::vector<std::string>{kMemHeader, refusal, kMemHeader})) << row.pairs;
    EXPECT_EQ(Get("a.pas"), kFirst) << row.pairs;
    EXPECT_EQ(Get("b.pas"), kSecond) << row.pairs;
    EXPECT_EQ(SourceFolderNames(), (std::vector<std::string>{"a.pas", "b.pas"})) << row.pairs;
    EXPECT_FALSE(fs::exists(box.ScratchPath())) << row.pairs;
    EXPECT_EQ(ReadBytes(ini), file) << row.pairs;
  }
  // The same folder with a record that passes is formatted.
  Settings good;
  good.indent = 4;
  const SettingsBytes record = EncodeSettings(good);
  WriteBytes(ini, std::string(record.begin(), record.end()));
  ExpectClean(Run({Spec("*.pas"), "/B"}));
  ProgramFiles noSideFiles;
  noSideFiles.SetDirectory((fs::temp_directory_path() / "pastel-no-side-files/").string());
  Engine engine(noSideFiles);
  const std::string expected = FormatText(engine, kFirst, good).output;
  ASSERT_NE(expected, Formatted(kFirst));
  EXPECT_EQ(Get("a.pas"), expected);
  EXPECT_EQ(Get("a.~as"), kFirst);
}

struct EmptyBatchCase {
  const char* name;
  std::vector<std::string> args;
  std::vector<std::string> said;  // the lines on the console and in the log
};

// A specification that matches nothing is said, in the log and on the console, and the batch
// ends with status 2; a command line with no specification at all has nothing to do.
TEST_P(BatchRun, SpecificationsThatMatchNothingProcessNothing) {
  Put("a.pas", kFirst);
  const std::string folder = box.src.string();
  const EmptyBatchCase cases[] = {
      {"no such files", {folder + "/*.inc", "/B"}, {"No file matches " + folder + "/*.inc"}},
      {"no such folder", {folder + "/missing/*.pas", "/B"}, {"No file matches " + folder + "/missing/*.pas"}},
      {"folder itself", {folder, "/B"}, {"No file matches " + folder}},
      {"two that match nothing", {"/B", "x.inc", "y.inc"}, {"No file matches x.inc", "No file matches y.inc"}},
      // Switches only (a switch first is a switch: see EverySpecificationIsTakenInOrder).
      {"switches only", {"/B", "/S"}, {}},
  };
  for (const EmptyBatchCase& c : cases) {
    const RunResult r = Run(c.args);
    EXPECT_EQ(r.status, c.said.empty() ? 0 : 2) << c.name;
    EXPECT_EQ(r.errors, "") << c.name;
    std::vector<std::string> console = c.said;
    for (const std::string& line : Closing()) console.push_back(line);
    EXPECT_EQ(r.console, console) << c.name;
    std::vector<std::string> log{kMemHeader};
    log.insert(log.end(), c.said.begin(), c.said.end());
    log.push_back(kMemHeader);
    EXPECT_EQ(box.LogLines(), log) << c.name;
    EXPECT_EQ(Get("a.pas"), kFirst) << c.name;
    EXPECT_FALSE(Exists("a.~as")) << c.name;
  }
}

// The files of the other specifications are formatted all the same; the status says that one
// matched nothing.
TEST_P(BatchRun, ASpecificationThatMatchesNothingFailsTheBatchButNotTheOthers) {
  Put("a.pas", kFirst);
  const RunResult r = Run({Spec("*.inc"), Spec("a.pas"), "/B"});
  ExpectFailed(r);
  ASSERT_FALSE(r.console.empty());
  EXPECT_EQ(r.console.front(), "No file matches " + Spec("*.inc"));
  EXPECT_EQ(Get("a.pas"), Formatted(kFirst));
  EXPECT_EQ(Get("a.~as"), kFirst);
}

// `pastel *.pas /B` unquoted: the shell hands over one name per file, and each is a file
// specification, taken in order; a switch may stand anywhere, and a file matched twice is taken
// once.
TEST_P(BatchRun, EverySpecificationIsTakenInOrder) {
  Put("a.pas", kFirst);
  Put("b.pas", kSecond);
  Put("c.pas", kThird);
  const std::string command = "cd " + testutil::Quote(box.src.string()) + " && " +
                              testutil::Quote((box.prog / GetParam()).string()) + " /S *.pas c.pas /B >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  EXPECT_EQ(Get("a.pas"), Formatted(kFirst));
  EXPECT_EQ(Get("b.pas"), Formatted(kSecond));
  EXPECT_EQ(Get("c.pas"), Formatted(kThird));
  std::vector<std::string> named;
  for (const std::string& line : box.LogLines()) {
    if (line.starts_with("SourceFileName: ")) named.push_back(line.substr(16));
  }
  EXPECT_EQ(named, (std::vector<std::string>{"a.pas", "b.pas", "c.pas"}));
}

TEST_P(BatchRun, RelativeSpecificationInTheCurrentFolder) {
  Put("a.pas", kFirst);
  const RunResult r = box.Run(GetParam(), {"*.PAS", "/b"});
  ExpectClean(r);
  EXPECT_EQ(r.console, (std::vector<std::string>{kMemLog, "a.pas 4 lines.", "a.pas saved as a.~as",
                                                 Closing()[0], Closing()[1]}));
  EXPECT_EQ(box.LogLines(), (std::vector<std::string>{kMemHeader, "", "SourceFileName: a.pas", kMemLog,
                                                      "a.pas saved as a.~as", kMemHeader}));
  EXPECT_EQ(Get("a.pas"), Formatted(kFirst));
  EXPECT_EQ(Get("a.~as"), kFirst);
}

TEST_P(BatchRun, CrLfSourceStaysCrLf) {
  const std::string dos = "program first;\r\nbegin\r\nx:=1;y:=2\r\nend.\r\n";
  Put("a.pas", dos);
  ExpectClean(Run({Spec("a.pas"), "/B"}));
  const std::string result = Get("a.pas");
  EXPECT_EQ(Get("a.~as"), dos);
  EXPECT_EQ(result, Formatted(dos));
  EXPECT_NE(result, dos);
  // Every line end is CR LF: the LF-only form of the output is the LF source's output.
  std::string lfOnly;
  for (std::size_t i = 0; i < result.size(); ++i) {
    if (result[i] == '\n') {
      EXPECT_TRUE(i > 0 && result[i - 1] == '\r') << "bare LF at byte " << i;
    }
    if (result[i] == '\r' && i + 1 < result.size() && result[i + 1] == '\n') continue;
    lfOnly += result[i];
  }
  EXPECT_EQ(lfOnly, Formatted(kFirst));
  EXPECT_EQ(ReadBytes(box.ScratchPath()), result);
}

// A Ctrl-Z in mid-file ends the text that is formatted; the bytes from it on follow the formatted
// text unchanged, and the backup holds the whole old file.
TEST_P(BatchRun, TextAfterACtrlZInMidFileIsKept) {
  const std::string afterEnd = "\x1A{ an older copy }\r\nprogram first;  begin end.\r\n";
  const std::string dos = "program first;\r\nbegin\r\nx:=1;y:=2\r\nend.\r\n";
  Put("a.pas", dos + afterEnd);
  ExpectClean(Run({Spec("a.pas"), "/B"}));
  EXPECT_EQ(Get("a.pas"), Formatted(dos) + afterEnd);
  EXPECT_EQ(Get("a.~as"), dos + afterEnd);
}

// A log that cannot be opened: nothing is done, and the batch ends with status 2. A symbolic
// link at the log's name is never followed, whether it leads to a file or nowhere yet.
TEST_P(BatchRun, UncreatableLogProcessesNothingAndFails) {
  const fs::path planted = box.root / "planted.txt";
  const struct {
    const char* name;
    std::function<void()> setUp;
    const char* console;
  } cases[] = {
      {"a folder", [&] { fs::create_directory(box.LogPath()); }, "Cannot open Log File, IOResult = 21"},
      {"a link to a file",
       [&] {
         WriteBytes(planted, "kept\n");
         fs::create_symlink(planted, box.LogPath());
       },
       "Cannot open Log File, IOResult = 40"},
      {"a link to nothing", [&] { fs::create_symlink(planted, box.LogPath()); },
       "Cannot open Log File, IOResult = 40"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(box.LogPath());
    fs::remove(planted);
    Put("a.pas", kFirst);
    c.setUp();
    const std::string plantedBefore = fs::exists(planted) ? ReadBytes(planted) : "(none)";
    const RunResult r = Run({Spec("*.pas"), "/B"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.errors, "");
    EXPECT_EQ(r.console, std::vector<std::string>{c.console});
    EXPECT_EQ(Get("a.pas"), kFirst);
    EXPECT_FALSE(Exists("a.~as"));
    EXPECT_EQ(fs::exists(planted) ? ReadBytes(planted) : "(none)", plantedBefore);
  }
  fs::remove_all(box.LogPath());
}

// A log whose writes fail (here every write: the log is the full device) is said on the console,
// and the batch ends with 2; the files are formatted all the same.
TEST_P(BatchRun, ALogThatCannotBeWrittenIsSaid) {
  // The log is never opened through a symbolic link: the full device is made at its name.
  if (::mknod(box.LogPath().c_str(), S_IFCHR | 0666, ::makedev(1, 7)) != 0) {
    GTEST_SKIP() << "cannot make a full device at the log's name (needs root)";
  }
  Put("a.pas", kFirst);
  const RunResult r = Run({Spec("a.pas"), "/B"});
  ExpectFailed(r);
  EXPECT_EQ(r.console, (std::vector<std::string>{kMemLog, LinesLine("a.pas", 4), SavedLine("a.pas", "a.~as"),
                                                 "Cannot write Log File, IOResult = 28", Closing()[0],
                                                 Closing()[1]}));
  EXPECT_EQ(Get("a.pas"), Formatted(kFirst));
  EXPECT_EQ(Get("a.~as"), kFirst);
}

// Two batches that share the program's directory take turns: the log is the whole log of one of
// them, never lines of both, and every file of both is formatted.
TEST_P(BatchRun, TwoBatchesAtOnceTakeTurnsWithTheLog) {
  constexpr int kFiles = 120;
  for (const char* folder : {"one", "two"}) {
    fs::create_directory(box.src / folder);
    for (int i = 0; i < kFiles; ++i) Put(std::string(folder) + "/f" + std::to_string(i) + ".pas", kSecond);
  }
  const std::string program = testutil::Quote((box.prog / GetParam()).string());
  const std::string command = "cd " + testutil::Quote(box.src.string()) + " && (" + program + " 'one/*.pas' /B >one.txt & " +
                              program + " 'two/*.pas' /B >two.txt & wait)";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const std::vector<std::string> log = box.LogLines();
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log.front(), kMemHeader);
  EXPECT_EQ(log.back(), kMemHeader);
  std::set<std::string> folders;
  int named = 0;
  int saved = 0;
  for (const std::string& line : log) {
    if (line.starts_with("SourceFileName: ")) {
      ++named;
      folders.insert(line.substr(16, 3));
    }
    if (line.find(" saved as ") != std::string::npos) ++saved;
  }
  EXPECT_EQ(named, kFiles);
  EXPECT_EQ(saved, kFiles);
  EXPECT_EQ(folders.size(), 1u) << "the log holds lines of both batches";
  EXPECT_EQ(log.size(), static_cast<std::size_t>(2 + 4 * kFiles));
  for (const char* folder : {"one", "two"}) {
    for (int i = 0; i < kFiles; ++i) {
      const std::string name = std::string(folder) + "/f" + std::to_string(i) + ".pas";
      ASSERT_EQ(Get(name), Formatted(kSecond)) << name;
    }
  }
}

// While another batch holds the log, a batch waits before it touches the log or any file, says
// so, and runs once the lock is let go.
TEST_P(BatchRun, ABatchWaitsForTheLogHeldByAnother) {
  Put("a.pas", kFirst);
  WriteBytes(box.LogPath(), "the other batch's log\n");
  const int held = ::open(box.LogPath().c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  const path console = box.root / "waiting.txt";
  const std::string command = "cd " + testutil::Quote(box.src.string()) + " && " +
                              testutil::Quote((box.prog / GetParam()).string()) + " a.pas /B >" +
                              testutil::Quote(console.string()) + " 2>&1 &";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const auto waitFor = [&](const std::string& text) {
    for (int i = 0; i < 1000; ++i) {
      if (ReadBytes(console).find(text) != std::string::npos) return true;
      ::usleep(10000);
    }
    return false;
  };
  const bool waiting = waitFor("LogFile -- " + box.LogPath().string() + " is in use by another batch, waiting\n");
  EXPECT_TRUE(waiting) << ReadBytes(console);
  EXPECT_EQ(ReadBytes(box.LogPath()), "the other batch's log\n");
  EXPECT_EQ(Get("a.pas"), kFirst);
  ::close(held);
  ASSERT_TRUE(waitFor("PASTEL -- done\n")) << ReadBytes(console);
  ASSERT_TRUE(waitFor("LogFile -- " + box.LogPath().string() + "\n"));
  EXPECT_EQ(Get("a.pas"), Formatted(kFirst));
  const std::vector<std::string> log = box.LogLines();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.front(), kMemHeader);
}

// Permission bits stop no write for root, so these cases run the program as an ordinary user.
class BatchRunUnprivileged : public BatchRun {
 protected:
  void SetUp() override {
    if (geteuid() == 0) {
      if (std::system("command -v setpriv >/dev/null 2>&1") != 0) GTEST_SKIP() << "setpriv is needed as root";
      user = 65534;
      fs::permissions(box.root, fs::perms::all);
      fs::permissions(box.prog, fs::perms::all);
      fs::permissions(box.src, fs::perms::all);
    }
  }
  RunResult RunAsUser(const std::vector<std::string>& args) { return box.Run(GetParam(), args, {}, user); }
  void PutReadable(const std::string& name, std::string_view text) {
    Put(name, text);
    fs::permissions(box.src / name, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                        fs::perms::others_read);
  }

  int user = -1;
};

TEST_P(BatchRunUnprivileged, UnreadableSourceStopsTheBatch) {
  Put("a.pas", kFirst);
  fs::permissions(box.src / "a.pas", fs::perms::none);
  PutReadable("b.pas", kSecond);
  const RunResult r = RunAsUser({Spec("*.pas"), "/B"});
  ExpectFailed(r);
  EXPECT_EQ(box.LogLines(),
            (std::vector<std::string>{kMemHeader, "", "SourceFileName: " + box.Source("a.pas"), kMemLog,
                                      "Cannot open source file.",
                                      "Abort at line 0. File_Err -- Cannot open input file", kMemHeader}));
  EXPECT_EQ(r.console, (std::vector<std::string>{kMemLog, "Error in processing, see LogFile.", Closing()[0],
                                                 Closing()[1]}));
  EXPECT_EQ(Get("b.pas"), kSecond);
  EXPECT_FALSE(Exists("b.~as"));
}

// A source the user may not write is left as it is, with no backup made for it; the batch goes on
// with the next file and its exit status says a file was left alone.
TEST_P(BatchRunUnprivileged, ReadOnlySourceIsLeftAloneWithoutABackup) {
  PutReadable("a.pas", kFirst);
  fs::permissions(box.src / "a.pas", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  PutReadable("b.pas", kSecond);
  if (user >= 0) {
    ASSERT_EQ(::chown((box.src / "b.pas").c_str(), user, user), 0);  // the user's own file
  }
  const RunResult r = RunAsUser({Spec("*.pas"), "/B"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.errors, "");
  const std::string refused = box.Source("a.pas") + ": read-only, not replaced";
  EXPECT_EQ(box.LogLines(),
            (std::vector<std::string>{kMemHeader, "", "SourceFileName: " + box.Source("a.pas"), kMemLog, refused, "",
                                      "SourceFileName: " + box.Source("b.pas"), kMemLog, SavedLine("b.pas", "b.~as"),
                                      kMemHeader}));
  EXPECT_EQ(r.console, (std::vector<std::string>{kMemLog, LinesLine("a.pas", 4), refused, kMemLog,
                                                 LinesLine("b.pas", 5), SavedLine("b.pas", "b.~as"), Closing()[0],
                                                 Closing()[1]}));
  EXPECT_EQ(Get("a.pas"), kFirst);
  EXPECT_FALSE(Exists("a.~as"));
  EXPECT_EQ(Get("b.pas"), Formatted(kSecond));
  // The refused replacement leaves no temporary file behind.
  EXPECT_EQ(SourceFolderNames(), (std::vector<std::string>{"a.pas", "b.pas", "b.~as"}));
}

// A folder that cannot be read is no silent empty batch: it is said, and the status is 2.
TEST_P(BatchRunUnprivileged, AnUnreadableFolderIsReported) {
  fs::create_directory(box.src / "locked");
  PutReadable("locked/a.pas", kFirst);
  fs::permissions(box.src / "locked", fs::perms::owner_write | fs::perms::owner_exec);
  if (user >= 0) {
    ASSERT_EQ(::chown((box.src / "locked").c_str(), static_cast<uid_t>(user), static_cast<gid_t>(user)), 0);
  }
  const RunResult r = RunAsUser({Spec("locked/*.pas"), "/B"});
  fs::permissions(box.src / "locked", fs::perms::owner_all);
  ExpectFailed(r);
  const std::string said = "Cannot open directory " + box.Source("locked/") + ", IOResult = 13";
  EXPECT_EQ(r.console, (std::vector<std::string>{said, Closing()[0], Closing()[1]}));
  EXPECT_EQ(box.LogLines(), (std::vector<std::string>{kMemHeader, said, kMemHeader}));
  EXPECT_EQ(Get("locked/a.pas"), kFirst);
}

struct InterfaceCase {
  const char* name;
  std::vector<std::string> args;
};

TEST_P(BatchRun, WithoutBatchOptionTheInterfaceStarts) {
  Put("a.pas", kFirst);
  const bool windowed = std::string(GetParam()) == "pastelw";
  // pastelw then wants a display; with none it says so on standard error and ends with status 1.
  if (windowed) {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) unsetenv(name);
  }
  const InterfaceCase cases[] = {
      {"no parameters", {}},
      {"one file", {Spec("a.pas")}},
      {"file and silent only", {Spec("a.pas"), "/S"}},
      {"replace only", {Spec("*.pas"), "/R"}},
  };
  for (const InterfaceCase& c : cases) {
    const RunResult r = Run(c.args);
    // With no display (pastelw) or no terminal on standard input (pastel) the interface cannot
    // start: one line on standard error, status 1, nothing on the console.
    const std::string expectedStart = windowed ? "pastelw: no display" : "pastel: standard input is not a terminal";
    EXPECT_EQ(r.status, 1) << c.name;
    EXPECT_TRUE(r.errors.starts_with(expectedStart) && r.errors.ends_with("\n") &&
                r.errors.find('\n') == r.errors.size() - 1)
        << c.name << ": " << r.errors;
    EXPECT_EQ(r.console, std::vector<std::string>{}) << c.name;
    EXPECT_FALSE(fs::exists(box.LogPath())) << c.name;
    EXPECT_EQ(Get("a.pas"), kFirst) << c.name;
  }
}

INSTANTIATE_TEST_SUITE_P(Programs, BatchRun, ::testing::Values("pastel", "pastelw"));
INSTANTIATE_TEST_SUITE_P(Programs, BatchRunUnprivileged, ::testing::Values("pastel", "pastelw"));

}  // namespace
}  // namespace pastel
