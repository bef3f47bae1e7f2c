// The interface commands run without a screen: a host that keeps its "windows" as loaded lines,
// the scripted interaction form for the questions, and real files in a temporary directory.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "batch/batch_sandbox.h"
#include "engine/engine.h"
#include "engine/source/word_table.h"
#include "runctl/commands.h"
#include "runctl/file_identity.h"
#include "runctl/meaning/guard.h"
#include "support/scripted_form.h"

namespace pastel {
namespace {

namespace fs = std::filesystem;
using testutil::ReadBytes;
using testutil::WriteBytes;

// Runs the reformat, replace and preference commands against windows held in memory, scripted
// answers and real files. The fixture's host and the commands work on one CurrentSelection: the
// host sets it on focus, and a command finds its source through it. A replacement test first calls
// Reformatted to get a source and its scratch copy, then scripts the answers, calls Replace, and
// compares messages, host log and file contents. The tests of CommandsTest run once for each of
// the two command styles. Further tests stop a run from outside and let two engines share one
// preference file.
class FakeWindow : public ShownFile {
 public:
  explicit FakeWindow(std::string path) : path_(std::move(path)) {}
  const std::string& Path() const override { return path_; }
  const SourceLines& Lines() const override { return lines; }
  SourceLines lines;
  int loads = 0;

 private:
  std::string path_;
};

// Windows in creation order; every call is logged so that tests can check order and effects.
class FakeHost : public FileWindowHost {
 public:
  explicit FakeHost(CurrentSelection& selection) : selection_(selection) {}

  // Compares through SameFile instead of comparing the strings, and gives the first match in
  // creation order or null. Lookups leave no log entry, so the exact logs in the tests need not
  // list them.
  ShownFile* FindFileWindow(const std::string& path) override {
    for (auto& window : windows) {
      if (SameFile(window->Path(), path)) return window.get();
    }
    return nullptr;
  }
  // The log entry comes before the load, so a failed open is still visible there. A nonzero load
  // result gives null, with no window added and the selection unchanged.
  ShownFile* OpenFileWindow(const std::string& path) override {
    log.push_back("open " + path);
    auto window = std::make_unique<FakeWindow>(path);
    if (LoadSource(path, window->lines) != 0) return nullptr;
    ++window->loads;
    windows.push_back(std::move(window));
    Focus(*windows.back());
    return windows.back().get();
  }
  // The cast is valid because this host creates FakeWindow objects only. The lines are emptied
  // first, so no old text stays in the window.
  void ReloadFileWindow(ShownFile& shown, bool focus) override {
    auto& window = static_cast<FakeWindow&>(shown);
    log.push_back(std::string(focus ? "reload+focus " : "reload ") + window.Path());
    window.lines = SourceLines{};
    LoadSource(window.Path(), window.lines);
    ++window.loads;
    if (focus) Focus(window);
  }
  // The selection holds a plain pointer to the window, so it is cleared before the window is
  // destroyed. After the erase, shown refers to nothing and must not be used.
  void CloseFileWindow(ShownFile& shown) override {
    log.push_back("close " + shown.Path());
    if (selection_.currentWindow == &shown) selection_ = CurrentSelection{};
    std::erase_if(windows, [&shown](const auto& w) { return w.get() == &shown; });
  }
  void Tile() override { log.push_back("tile"); }
  void Beep() override { log.push_back("beep"); }

  // Sets path and window together, as the two command styles look at different ones of them.
  void Focus(FakeWindow& window) {
    selection_.currentFile = window.Path();
    selection_.currentWindow = &window;
  }
  // The window must be open, since the lookup result is dereferenced. To test for a missing
  // window, use FindFileWindow.
  FakeWindow& Window(const std::string& path) { return static_cast<FakeWindow&>(*FindFileWindow(path)); }

  std::vector<std::unique_ptr<FakeWindow>> windows;
  std::vector<std::string> log;

 private:
  CurrentSelection& selection_;
};

const std::string kSource = "program P; begin x:=1 end.\n";
// The result for kSource with default settings, compared byte for byte. The test of a refused
// preference file relies on this to show that the defaults were used.
const std::string kFormatted =
    "program P;\n(*----------------------------------------------------------------------------*)\nbegin\n  x := 1\nend.\n";

class CommandsTest : public ::testing::TestWithParam<CommandStyle> {
 protected:
  // mkdtemp writes the chosen name into its argument, hence the local array. The program folder is
  // set before the engine is built on files, and the form is installed before ApplySettings, so
  // that anything said about the preferences reaches the form. The folder is new, so each test
  // starts without a PASTEL.INI.
  void SetUp() override {
    char pattern[] = "/tmp/pastel-commands-XXXXXX";
    dir = mkdtemp(pattern);
    files.SetDirectory(dir + "/prog/");
    fs::create_directory(dir + "/prog");
    engine = std::make_unique<Engine>(files);
    form.Install(engine->interaction);
    engine->ApplySettings();
    host = std::make_unique<FakeHost>(selection);
    source = dir + "/Main.pas";
    scratch = dir + "/Main.PTL";
    backup = dir + "/Main.~as";
  }
  void TearDown() override {
    host.reset();
    engine.reset();
    fs::remove_all(dir);
  }

  // Built anew for each command, so a guard or selection that a test has changed since the last
  // one takes effect.
  CommandContext Context() { return CommandContext{*engine, *host, selection, GetParam(), guard}; }
  CommandResult Reformat() {
    CommandContext context = Context();
    return ReformatSource(context);
  }
  CommandResult Replace() {
    CommandContext context = Context();
    return ReplaceOriginalFile(context);
  }
  FakeWindow& Open(const std::string& path) { return static_cast<FakeWindow&>(*host->OpenFileWindow(path)); }
  // A source window and its reformatted copy, with the source window focused again.
  void Reformatted() {
    WriteBytes(source, kSource);
    Open(source);
    // An ASSERT that fails in a helper returns from the helper only. The calling test goes on, so
    // its later failures may be just a consequence of this one.
    ASSERT_EQ(Reformat(), CommandResult::Done);
    // Reformat leaves the focus on the scratch copy, which Replace refuses. Messages and log are
    // then cleared, so that a test sees only what its own command adds.
    host->Focus(host->Window(source));
    form.messages.clear();
    host->log.clear();
  }
  std::vector<std::string> MessageTexts() const {
    std::vector<std::string> texts;
    for (const auto& m : form.messages) texts.push_back(m.text);
    return texts;
  }

  std::string dir;
  ProgramFiles files;
  std::unique_ptr<Engine> engine;
  test::ScriptedForm form;
  CurrentSelection selection;
  std::unique_ptr<FakeHost> host;
  MeaningGuard guard;
  std::string source, scratch, backup;
};

// The two styles differ in selectByWindow, which is enough to give each instance its own readable
// name.
INSTANTIATE_TEST_SUITE_P(Styles, CommandsTest, ::testing::Values(kTextModeStyle, kWindowedStyle),
                         [](const auto& style) { return style.param.selectByWindow ? "Windowed" : "TextMode"; });

TEST_P(CommandsTest, NothingSelected) {
  EXPECT_EQ(Reformat(), CommandResult::Stopped);
  EXPECT_EQ(Replace(), CommandResult::Stopped);
  ASSERT_EQ(form.messages.size(), 2u);
  for (const auto& m : form.messages) {
    EXPECT_EQ(m.text, "No file selected.");
    EXPECT_EQ(m.options, Error | mfOKButton);
  }
}

TEST_P(CommandsTest, ReformatFormatsTheWindowsLinesNotTheFile) {
  WriteBytes(source, kSource);
  Open(source);
  WriteBytes(source, "program Changed; begin end.\n");  // the window still holds the old lines
  ASSERT_EQ(Reformat(), CommandResult::Done);
  EXPECT_EQ(ReadBytes(scratch), kFormatted);
  EXPECT_TRUE(form.messages.empty());
  // The first entry comes from the test's own Open. The command adds the other two, and tiles only
  // after the new window is there.
  EXPECT_EQ(host->log, (std::vector<std::string>{"open " + source, "open " + scratch, "tile"}));
  EXPECT_EQ(selection.currentFile, scratch);
  EXPECT_EQ(form.progressTexts, std::vector<std::string>{"Processing ..."});
  EXPECT_FALSE(form.progressOpen);
}

TEST_P(CommandsTest, ReformatTwiceReloadsTheScratchWindow) {
  WriteBytes(source, kSource);
  Open(source);
  ASSERT_EQ(Reformat(), CommandResult::Done);
  host->Focus(host->Window(source));
  ASSERT_EQ(Reformat(), CommandResult::Done);
  EXPECT_EQ(host->windows.size(), 2u);
  EXPECT_EQ(host->Window(scratch).loads, 2);
  EXPECT_EQ(host->log.back(), "tile");
  EXPECT_EQ(host->log[host->log.size() - 2], "reload+focus " + scratch);
}

TEST_P(CommandsTest, ReformatRefusesTheScratchCopy) {
  Reformatted();
  host->Focus(host->Window(scratch));
  EXPECT_EQ(Reformat(), CommandResult::Stopped);
  EXPECT_EQ(MessageTexts(), std::vector<std::string>{"Cannot process a .PTL file."});
}

TEST_P(CommandsTest, ReformatAsksAboutOtherExtensions) {
  struct Case {
    std::string name;
    bool asks;
  };
  // Case does not matter, so .Pas and .PAS pass without a question. Another extension and a
  // missing one both ask.
  for (const Case& c : {Case{"a.Pas", false}, Case{"b.PAS", false}, Case{"c.inc", true}, Case{"d", true}}) {
    SCOPED_TRACE(c.name);
    const std::string path = dir + "/" + c.name;
    WriteBytes(path, kSource);
    Open(path);
    form.messages.clear();
    form.answers = {cmNo};
    const CommandResult result = Reformat();
    if (c.asks) {
      EXPECT_EQ(result, CommandResult::Stopped);
      ASSERT_EQ(form.messages.size(), 1u);
      EXPECT_EQ(form.messages[0].text, "Not a .PAS file.  Continue?");
      EXPECT_EQ(form.messages[0].options, Warning | mfYesNo);
      // The refusal comes before the run writes anything, so no scratch copy is left behind.
      EXPECT_FALSE(fs::exists(ScratchPath(path, *engine)));
    } else {
      EXPECT_EQ(result, CommandResult::Done);
      EXPECT_TRUE(form.messages.empty());
    }
    // Where nothing was asked, the scripted cmNo may still be waiting, and would answer a question
    // in the next round.
    form.answers.clear();
  }
}

TEST_P(CommandsTest, AnAbortedRunOpensNoWindowAndClosesTheProgressBox) {
  WriteBytes(source, "program P;\nend;\nbegin end.\n");
  Open(source);
  EXPECT_EQ(Reformat(), CommandResult::Aborted);
  ASSERT_EQ(form.messages.size(), 1u);
  EXPECT_EQ(form.messages[0].text.rfind("Abort at line ", 0), 0u) << form.messages[0].text;
  EXPECT_EQ(host->windows.size(), 1u);
  EXPECT_FALSE(form.progressOpen);
}

TEST_P(CommandsTest, ReplaceWithoutBackupMakesOneAndCanDeleteTheScratchCopy) {
  Reformatted();
  // No answers are scripted here, and the form then lets each question go ahead: the source is
  // replaced and the scratch copy is deleted.
  EXPECT_EQ(Replace(), CommandResult::Done);
  EXPECT_EQ(MessageTexts(), (std::vector<std::string>{"Copy \r" + scratch + " to " + source + " ?",
                                                      "Original saved to " + backup, "Delete " + scratch + "?"}));
  EXPECT_EQ(form.messages[0].options, Confirmation | mfYesNo);
  EXPECT_EQ(form.messages[1].options, Information | mfOKButton);
  EXPECT_EQ(ReadBytes(source), kFormatted);
  EXPECT_EQ(ReadBytes(backup), kSource);
  EXPECT_FALSE(fs::exists(scratch));
  EXPECT_EQ(host->FindFileWindow(scratch), nullptr);
  const std::string reload = GetParam().focusReloadedSource ? "reload+focus " : "reload ";
  // The source window is reloaded first, and only then is the scratch window closed.
  EXPECT_EQ(host->log, (std::vector<std::string>{reload + source, "close " + scratch}));
  EXPECT_EQ(host->Window(source).loads, 2);
}

TEST_P(CommandsTest, ReplaceKeepsTheScratchCopyWhenNotToDelete) {
  Reformatted();
  // One answer for each message in order: copy, the notice about the saved original, and delete.
  form.answers = {cmYes, cmOK, cmNo};
  EXPECT_EQ(Replace(), CommandResult::Done);
  EXPECT_EQ(ReadBytes(source), kFormatted);
  EXPECT_EQ(ReadBytes(scratch), kFormatted);
  EXPECT_NE(host->FindFileWindow(scratch), nullptr);
}

TEST_P(CommandsTest, ReplaceStopsBeforeAnyChange) {
  struct Case {
    std::string what;
    std::deque<std::uint16_t> answers;
    bool closeScratchWindow;
    std::string lastMessage;
  };
  const std::vector<Case> cases = {
      {"copy refused", {cmNo}, false, "Copy \r" + scratch + " to " + source + " ?"},
      {"copy box closed", {cmCancel}, false, "Copy \r" + scratch + " to " + source + " ?"},
      {"scratch window closed", {}, true, "Replacement file must be in open window."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reformatted();
    // Only the window goes; the scratch file stays on disk. The command still stops, because it
    // wants the copy in an open window.
    if (c.closeScratchWindow) host->CloseFileWindow(host->Window(scratch));
    form.answers = c.answers;
    EXPECT_EQ(Replace(), CommandResult::Stopped);
    EXPECT_EQ(form.messages.back().text, c.lastMessage);
    EXPECT_EQ(ReadBytes(source), kSource);
    EXPECT_FALSE(fs::exists(backup));
    EXPECT_TRUE(fs::exists(scratch));
    // Clearing the list goes round CloseFileWindow, so the selection has to be reset by hand.
    // Otherwise it would keep a pointer to a destroyed window into the next round.
    host->windows.clear();
    selection = CurrentSelection{};
  }
}

TEST_P(CommandsTest, ReplaceWithAnExistingBackup) {
  struct Case {
    std::uint16_t answer;
    CommandResult result;
    bool sourceReplaced;
    std::string backupAfter;
  };
  const std::string oldBackup = "old backup\n";
  for (const Case& c : {Case{cmYes, CommandResult::Done, true, kSource},
                        Case{cmNo, CommandResult::Done, true, oldBackup},
                        Case{cmCancel, CommandResult::Stopped, false, oldBackup}}) {
    SCOPED_TRACE(c.answer);
    Reformatted();
    WriteBytes(backup, oldBackup);
    // The second answer is the one under test. cmYes moves the old source into the backup, cmNo
    // replaces the source but leaves the old backup, and cmCancel stops with both files unchanged.
    form.answers = {cmYes, c.answer, cmOK, cmYes};
    EXPECT_EQ(Replace(), c.result);
    ASSERT_GE(form.messages.size(), 2u);
    EXPECT_EQ(form.messages[1].text, "Replace " + backup + "?");
    EXPECT_EQ(form.messages[1].options, Warning | mfYesNoCancel);
    const bool beeped = std::find(host->log.begin(), host->log.end(), "beep") != host->log.end();
    EXPECT_EQ(beeped, GetParam().beepBeforeBackupQuestion);
    EXPECT_EQ(ReadBytes(source), c.sourceReplaced ? kFormatted : kSource);
    EXPECT_EQ(ReadBytes(backup), c.backupAfter);
    const bool savedShown = form.messages.size() > 2 && form.messages[2].text == "Original saved to " + backup;
    EXPECT_EQ(savedShown, c.answer == cmYes);
    fs::remove(backup);
    host->windows.clear();
    selection = CurrentSelection{};
  }
}

// A backup name that is not a regular file is never a backup and never replaced: the source is
// left as it is and the message says why. A link there is not followed.
TEST_P(CommandsTest, ASourceIsNeverReplacedWhereItsBackupNameIsNotARegularFile) {
  Reformatted();
  const std::string victim = dir + "/victim.txt";
  WriteBytes(victim, "precious\n");
  for (const bool link : {false, true}) {
    SCOPED_TRACE(link ? "a link" : "a directory");
    fs::remove_all(backup);
    if (link) {
      fs::create_symlink(victim, backup);
    } else {
      fs::create_directory(backup);
      fs::create_directory(backup + "/keep");
    }
    form.messages.clear();
    form.answers = {cmYes, cmYes};  // copy, and replace an "existing backup" should it be asked
    EXPECT_EQ(Replace(), CommandResult::Stopped);
    EXPECT_EQ(ReadBytes(source), kSource);
    // A backup written through the link would have changed this file, so its text shows that the
    // link was left alone.
    EXPECT_EQ(ReadBytes(victim), "precious\n");
    EXPECT_TRUE(fs::exists(scratch));
    ASSERT_FALSE(form.messages.empty());
    EXPECT_EQ(form.messages.back().text, source + " -- backup name is not a regular file, not replaced");
  }
}

TEST_P(CommandsTest, ReplaceRefusesTheScratchCopyAndAsksAboutOtherExtensions) {
  Reformatted();
  host->Focus(host->Window(scratch));
  EXPECT_EQ(Replace(), CommandResult::Stopped);
  EXPECT_EQ(MessageTexts(), std::vector<std::string>{"Cannot replace .PTL file."});

  const std::string other = dir + "/notes.txt";
  WriteBytes(other, kSource);
  Open(other);
  form.messages.clear();
  form.answers = {cmNo};
  // notes.txt has no scratch window either. That the question is the single message shows that the
  // extension is looked at before the copy is.
  EXPECT_EQ(Replace(), CommandResult::Stopped);
  EXPECT_EQ(MessageTexts(), std::vector<std::string>{other + "\rSource extension is not '.PAS'.  Continue?"});
  EXPECT_EQ(form.messages[0].options, Warning | mfYesNo);
}

TEST_P(CommandsTest, TheMeaningGuardStopsTheReplacement) {
  Reformatted();
  std::vector<std::string> asked;
  guard = [&asked](const std::string& s, const std::string& t) -> std::optional<int> {
    asked = {s, t};
    // A guard answers with the line where the texts part, or with an empty optional when they read
    // the same. The 7 is arbitrary and must come back in the message.
    return 7;
  };
  EXPECT_EQ(Replace(), CommandResult::Stopped);
  EXPECT_EQ(asked, (std::vector<std::string>{source, scratch}));
  EXPECT_EQ(form.messages.back().text, source + " -- not replaced: the reformatted text reads differently at line 7");
  EXPECT_EQ(form.messages.back().options, Error | mfOKButton);
  EXPECT_EQ(ReadBytes(source), kSource);
  // The guard is asked before the backup is made, so a refusal leaves no new file.
  EXPECT_FALSE(fs::exists(backup));
}

TEST_P(CommandsTest, TheCommandsUseTheSelectionOfTheirStyle) {
  WriteBytes(source, kSource);
  FakeWindow& window = Open(source);
  // Text mode trims the focused path; the windowed program takes the window's own path.
  selection.currentFile = "  " + source + "  ";
  EXPECT_EQ(Reformat(), CommandResult::Done);
  // A window path that is blank is "no file" only in text mode.
  selection = CurrentSelection{"", &window};
  form.messages.clear();
  const CommandResult result = Reformat();
  EXPECT_EQ(result, GetParam().selectByWindow ? CommandResult::Done : CommandResult::Stopped);
}

TEST_P(CommandsTest, PreferenceCommands) {
  const std::string ini = files.ProgramFileName(".INI");
  Settings edited = engine->settings;
  edited.indent = 4;
  EXPECT_TRUE(SaveDialogSettings(*engine, edited));
  engine->prefs.LoadSettings();
  EXPECT_EQ(engine->settings.indent, 4);

  const std::string before = ReadBytes(ini);
  Settings bad = engine->settings;
  bad.indent = 4;
  // One value out of range refuses the whole record. The save returns false, the engine goes back
  // to its last accepted settings, and PASTEL.INI keeps its bytes.
  bad.rightm = -5;
  EXPECT_FALSE(SaveDialogSettings(*engine, bad));
  ASSERT_EQ(form.messages.size(), 1u);
  // The mask keeps the low two bits, so the kind of message is compared and the buttons are left
  // out.
  EXPECT_EQ(form.messages[0].options & 3, Error);
  EXPECT_EQ(engine->settings, engine->prefs.acceptedsettings);
  EXPECT_EQ(engine->settings.rightm, Settings{}.rightm);
  EXPECT_EQ(ReadBytes(ini), before);

  ResetToDefaults(*engine);
  engine->prefs.LoadSettings();
  EXPECT_EQ(engine->settings, Settings{});
}

// A PASTEL.INI whose record fails the preference checks, in the programs with a screen: before
// each Reformat and each dialog the message box names the file and the field, the run and the
// dialog use the last accepted preferences, and the file is rewritten only by an OK.
TEST_P(CommandsTest, ARefusedPreferenceFileIsSaidAndTheAcceptedPreferencesAreUsed) {
  const std::string ini = files.ProgramFileName(".INI");
  Settings bad;
  bad.leftm = 32767;
  // This value is in range, yet it must not be taken over: the record is refused as a whole, and
  // the settings below equal the defaults.
  bad.indent = 4;
  const SettingsBytes badRecord = EncodeSettings(bad);
  const std::string badFile(badRecord.begin(), badRecord.end());
  WriteBytes(ini, badFile);
  const std::string refusal = "Preferences in " + ini + " not used: leftm=32767: Left Margin out of range (0,80)";

  // Reformat: the message, then the run with the defaults (no 32767 blanks before every line).
  WriteBytes(source, kSource);
  Open(source);
  ASSERT_EQ(Reformat(), CommandResult::Done);
  ASSERT_FALSE(form.messages.empty());
  EXPECT_EQ(form.messages[0].text, refusal);
  EXPECT_EQ(form.messages[0].options, Error | mfOKButton);
  EXPECT_EQ(ReadBytes(scratch), kFormatted);
  EXPECT_EQ(engine->settings, Settings{});
  EXPECT_EQ(ReadBytes(ini), badFile);

  // A dialog shows the accepted preferences; the refused record, already said, is not said again
  // until it changes; Cancel leaves the file as it is.
  form.messages.clear();
  RefreshSettingsForDialog(*engine);
  EXPECT_TRUE(form.messages.empty());
  EXPECT_EQ(engine->settings, Settings{});
  Settings worse = bad;
  // A further bad value makes the record differ from the one already reported, so the message is
  // due again.
  worse.rightm = 500;
  const SettingsBytes worseRecord = EncodeSettings(worse);
  WriteBytes(ini, std::string(worseRecord.begin(), worseRecord.end()));
  RefreshSettingsForDialog(*engine);
  ASSERT_EQ(form.messages.size(), 1u);
  EXPECT_NE(form.messages[0].text.find("Preferences in " + ini + " not used: "), std::string::npos);
  EXPECT_NE(form.messages[0].text.find("rightm=500"), std::string::npos);
  EXPECT_EQ(engine->settings, Settings{});

  // OK writes what the user changed onto the accepted record, none of the refused values.
  form.messages.clear();
  const Settings shown = engine->settings;
  Settings edited = shown;
  edited.wrap = 6;
  // With both the shown and the edited settings given, only their difference is saved. Here that
  // is wrap, so the stored record becomes the defaults with wrap 6, without leftm=32767 or
  // rightm=500.
  ASSERT_TRUE(SaveDialogSettings(*engine, shown, edited));
  EXPECT_TRUE(form.messages.empty());
  // A new engine reads the file from disk, so the checks do not depend on what the first engine
  // holds in memory.
  Engine reader(files);
  reader.ApplySettings();
  EXPECT_EQ(reader.prefs.refusal, "");
  EXPECT_EQ(reader.settings, edited);
}

// The record read at start-up, before an interface is up, is said once the interface shows it.
TEST_P(CommandsTest, ARecordRefusedAtStartUpIsSaidOnceTheInterfaceIsUp) {
  const std::string ini = files.ProgramFileName(".INI");
  Settings bad;
  bad.scratch = ".PAS";
  const SettingsBytes record = EncodeSettings(bad);
  WriteBytes(ini, std::string(record.begin(), record.end()));
  Engine starting(files);
  std::ostringstream console;
  // The console is captured to show that nothing is printed there while no form is installed.
  starting.interaction.console = &console;
  starting.ApplySettings();
  EXPECT_EQ(console.str(), "");
  EXPECT_EQ(starting.settings, Settings{});
  test::ScriptedForm screen;
  screen.Install(starting.interaction);
  ShowPreferenceRefusal(starting);
  ShowPreferenceRefusal(starting);
  ASSERT_EQ(screen.messages.size(), 1u);
  EXPECT_EQ(screen.messages[0].text, "Preferences in " + ini + " not used: scratch=.PAS: .PAS -- bad file extension");
}

// The standard guard against an engine made to drop or change a token: the source stays as it
// was, with no backup, and the message names the line where the texts part.
TEST_P(CommandsTest, TheStandardGuardKeepsASourceThatWouldReadDifferently) {
  struct Case {
    const char* what;
    TokenKind kind;
    const char* spelling;  // "" drops the token
    int line;
  };
  const Case cases[] = {
      {"semicolons dropped", tk::Semicolon, "", 1},
      {"assignment written as equality", tk::Assign, "=", 3},
      {"unchanged engine", tk::Assign, ":=", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(backup);
    const std::string original = "program P;\nbegin\n  x:=1\nend.\n";
    WriteBytes(source, original);
    host->windows.clear();
    selection = CurrentSelection{};
    engine->words[c.kind] = c.spelling;
    // The guard gets the settings only, not the altered spelling, so it compares the texts without
    // knowing what was changed in the engine.
    guard = MakeMeaningGuard(engine->settings);
    Open(source);
    ASSERT_EQ(Reformat(), CommandResult::Done);
    host->Focus(host->Window(source));
    form.messages.clear();
    if (c.line == 0) {
      EXPECT_EQ(Replace(), CommandResult::Done);
      EXPECT_NE(ReadBytes(source), original);
      EXPECT_EQ(ReadBytes(backup), original);
    } else {
      EXPECT_EQ(Replace(), CommandResult::Stopped);
      EXPECT_EQ(form.messages.back().text, source + " -- not replaced: the reformatted text reads differently at line " +
                                               std::to_string(c.line));
      EXPECT_EQ(ReadBytes(source), original);
      EXPECT_FALSE(fs::exists(backup));
    }
    // The same engine serves the next row, which must start with the usual spelling.
    engine->words[c.kind] = kInitialSpellings[c.kind];
  }
}

}  // namespace
}  // namespace pastel

namespace pastel {
namespace {

// A run stopped from outside (the program is ending on a signal) at its second source line,
// through the progress report the engine makes for every line.
class StoppingForm : public test::ScriptedForm {
 public:
  Engine* engine = nullptr;
  bool stopped = false;
  void ProgressLine(std::int32_t index) override {
    ScriptedForm::ProgressLine(index);
    // The index counts from 0, so 1 is the second source line. The flag limits the abort to one
    // for each run.
    if (index == 1 && !stopped) {
      // Set before the abort, so that context.stopped already answers true when the command
      // handles the aborted run.
      stopped = true;
      engine->abort.Abort(ErrorKind::Silent, "stopped");
    }
  }
};

TEST_P(CommandsTest, ARunStoppedFromOutsideLeavesNoScratchCopy) {
  StoppingForm stopping;
  stopping.engine = engine.get();
  stopping.Install(engine->interaction);
  for (const bool hadCopy : {false, true}) {
    SCOPED_TRACE(hadCopy ? "an older copy was there" : "no copy before");
    stopping.stopped = false;
    if (hadCopy) WriteBytes(scratch, "an older copy\n");
    WriteBytes(source, "program P;\nbegin\n  x:=1;\n  y:=2\nend.\n");
    host->windows.clear();
    Open(source);
    CommandContext context = Context();
    context.stopped = [&stopping] { return stopping.stopped; };
    EXPECT_EQ(ReformatSource(context), CommandResult::Aborted);
    EXPECT_TRUE(stopping.stopped);
    // This holds in both rounds: an older copy is not kept or restored when the run is stopped.
    EXPECT_FALSE(fs::exists(scratch));
    EXPECT_EQ(host->FindFileWindow(scratch), nullptr);
  }
  // A run that aborts on its own (not stopped) keeps what it wrote, as before.
  WriteBytes(source, "program P;\nbegin\n  x := 1;\n  else y := 2;\nend.\n");
  host->windows.clear();
  Open(source);
  CommandContext context = Context();
  // Both kinds of run return Aborted, so the result cannot tell them apart. This callback is what
  // decides whether the partial scratch copy is removed or kept.
  context.stopped = [] { return false; };
  EXPECT_EQ(ReformatSource(context), CommandResult::Aborted);
  EXPECT_TRUE(fs::exists(scratch));
}

}  // namespace
}  // namespace pastel

namespace pastel {
namespace {

// Two instances of the program on one PASTEL.INI: each dialog shows what the other saved, and an
// OK writes only what its user changed.
class TwoInstances : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/pastel-twoinst-XXXXXX";
    dir = mkdtemp(pattern);
    files.SetDirectory(dir + "/");
    // Both engines read their settings before either saves, so each starts from the defaults and
    // knows nothing of the other.
    for (auto* engine : {&first, &second}) {
      *engine = std::make_unique<Engine>(files);
      (*engine)->ApplySettings();
    }
    firstForm.Install(first->interaction);
    secondForm.Install(second->interaction);
  }
  void TearDown() override {
    first.reset();
    second.reset();
    fs::remove_all(dir);
  }
  Settings Stored() {
    // Reads the file through a third engine, so the answer is what is on disk and not what an
    // instance remembers.
    Engine reader(files);
    reader.ApplySettings();
    return reader.settings;
  }
  std::string dir;
  ProgramFiles files;
  std::unique_ptr<Engine> first;
  std::unique_ptr<Engine> second;
  test::ScriptedForm firstForm;
  test::ScriptedForm secondForm;
};

TEST_F(TwoInstances, ADialogShowsWhatTheOtherInstanceSaved) {
  // The first instance sets the indent to 4.
  RefreshSettingsForDialog(*first);
  Settings shown = first->settings;
  Settings edited = shown;
  edited.indent = 4;
  ASSERT_TRUE(SaveDialogSettings(*first, shown, edited));
  // The second one, started before, shows 4 in its next dialog; its OK after changing the wrap
  // keeps the indent.
  EXPECT_EQ(second->settings.indent, 2);
  // The other instance's save reaches this engine only here: until the refresh its indent was
  // still 2.
  RefreshSettingsForDialog(*second);
  EXPECT_EQ(second->settings.indent, 4);
  EXPECT_EQ(second->prefs.acceptedsettings.indent, 4);
  shown = second->settings;
  edited = shown;
  edited.wrap = 6;
  ASSERT_TRUE(SaveDialogSettings(*second, shown, edited));
  EXPECT_EQ(Stored().indent, 4);
  EXPECT_EQ(Stored().wrap, 6);
}

TEST_F(TwoInstances, DialogsOpenAtTheSameTimeKeepBothChanges) {
  RefreshSettingsForDialog(*first);
  RefreshSettingsForDialog(*second);
  // Both snapshots are taken before either save, as when two dialogs are open together.
  const Settings firstShown = first->settings;
  const Settings secondShown = second->settings;
  Settings firstEdited = firstShown;
  firstEdited.indent = 4;
  Settings secondEdited = secondShown;
  secondEdited.sparith = false;
  ASSERT_TRUE(SaveDialogSettings(*first, firstShown, firstEdited));
  // The second user still saw indent 2 and left it at 2, so it counts as unchanged and the stored
  // 4 survives. Only sparith differs between shown and edited, and only it is written. Saving the
  // whole edited record would bring the 2 back.
  ASSERT_TRUE(SaveDialogSettings(*second, secondShown, secondEdited));
  EXPECT_EQ(Stored().indent, 4);
  EXPECT_FALSE(Stored().sparith);
  EXPECT_EQ(second->settings.indent, 4);
  // The first instance sees the second's change at its next dialog.
  RefreshSettingsForDialog(*first);
  EXPECT_FALSE(first->settings.sparith);
}

}  // namespace
}  // namespace pastel
