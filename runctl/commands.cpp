/*
 * Carries out the interface commands as straight sequences of checks, questions and file steps,
 * where a failed check or a refusal returns before the later steps run. Reformatting turns the
 * current window's lines into a scratch copy beside the source and shows it; replacing then copies
 * that scratch file from disk over the source, after the backup rule. The two commands are tied
 * only by the scratch name, which both derive from the source path. The preference functions at
 * the end work on engine.settings and the record that engine.prefs saves.
 */
#include "runctl/commands.h"
#include "runctl/meaning/guard.h"

#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "engine/engine.h"
#include "engine/source/word_table.h"

namespace pastel {

namespace {

// ShowMessage takes kind and buttons in one 16-bit word; the cast is needed because | promotes its
// operands to a wider type.
constexpr std::uint16_t Ask(MessageKind kind, std::uint16_t buttons) {
  return static_cast<std::uint16_t>(kind | buttons);
}

const std::string kNoFileSelected = "No file selected.";

// The source the commands act on, or "" when no file is selected (the message was shown).
std::string SelectedSource(CommandContext& context) {
  // In both styles a non-empty result implies that currentWindow is not null, and ReformatSource
  // dereferences it relying on that.
  const CurrentSelection& selection = context.selection;
  std::string source;
  if (context.style.selectByWindow) {
    if (selection.currentWindow != nullptr) source = selection.currentWindow->Path();
  } else if (selection.currentWindow != nullptr) {
    // A name made only of blanks trims to "" and so counts as no selection.
    source = std::string(Trim(selection.currentFile));
  }
  if (source.empty()) {
    context.engine.interaction.ShowMessage(kNoFileSelected, Ask(Error, mfOKButton), cmOK);
  }
  return source;
}

bool Confirm(Engine& engine, const std::string& text, MessageKind kind) {
  return engine.interaction.ShowMessage(text, Ask(kind, mfYesNo), cmYes) == cmYes;
}

void ShowError(Engine& engine, const std::string& text) {
  engine.interaction.ShowMessage(text, Ask(Error, mfOKButton), cmOK);
}

// Reloads the window already showing path, or opens one.
void ShowFile(FileWindowHost& host, const std::string& path, bool focus) {
  if (ShownFile* window = host.FindFileWindow(path)) {
    host.ReloadFileWindow(*window, focus);
  } else {
    host.OpenFileWindow(path);
  }
}

// Formats the window's lines into output; false when the run aborted (already reported).
bool FormatInto(Engine& engine, const SourceLines& lines, const std::string& output) {
  engine.formatter.StartFile(lines, output);
  // After a failed start neither FormatFile nor FinishFile may run, so the progress display is
  // closed here.
  if (engine.abort.IsAborted()) {
    engine.interaction.ProgressClose();
    return false;
  }
  engine.formatter.FormatFile();
  engine.formatter.FinishFile();
  return !engine.abort.IsAborted();
}

enum class BackupAnswer { Replace, Keep, Cancel };

// Whether an existing backup is to be replaced; the question is asked only when one exists and
// it is not the source itself (the backup rule keeps that one in any case).
BackupAnswer AskAboutBackup(CommandContext& context, const std::string& source, const std::string& backup) {
  Engine& engine = context.engine;
  // Keep also covers the case of no backup yet: ApplyBackupRule still makes one then, since Keep
  // only spares an existing file. With backupext 'b', "a.pas" has the backup "a.bas", while "a" or
  // "a.bas" is its own backup and raises no question.
  if (!BackupExists(source, engine.settings.backupext) || backup == source) return BackupAnswer::Keep;
  if (context.style.beepBeforeBackupQuestion) context.host.Beep();
  const std::uint16_t answer =
      engine.interaction.ShowMessage("Replace " + backup + "?", Ask(Warning, mfYesNoCancel), cmNo);
  if (answer == cmYes) return BackupAnswer::Replace;
  if (answer == cmNo) return BackupAnswer::Keep;
  return BackupAnswer::Cancel;
}

void DeleteScratch(CommandContext& context, const std::string& scratch) {
  if (ShownFile* window = context.host.FindFileWindow(scratch)) context.host.CloseFileWindow(*window);
  // A scratch file that is already gone counts as deleted.
  if (::unlink(scratch.c_str()) != 0 && errno != ENOENT) {
    ShowError(context.engine, "Cannot delete " + scratch + ", IOResult = " + std::to_string(errno));
  }
}

}  // namespace

std::string ScratchPath(const std::string& source, const Engine& engine) {
  const PathParts parts = SplitPath(source);
  return parts.dir + parts.name + engine.settings.scratch;
}

CommandResult ReformatSource(CommandContext& context) {
  Engine& engine = context.engine;
  const std::string source = SelectedSource(context);
  if (source.empty()) return CommandResult::Stopped;
  // The window's lines are the input; it is the current window in both programs.
  const SourceLines& lines = context.selection.currentWindow->Lines();

  const PathParts parts = SplitPath(source);
  // The output name would equal the source name here, so the run would write over its own source.
  if (SameTextEq(parts.ext, engine.settings.scratch)) {
    ShowError(engine, "Cannot process a " + parts.ext + " file.");
    return CommandResult::Stopped;
  }
  if (!SameTextEq(parts.ext, ".pas") && !Confirm(engine, "Not a .PAS file.  Continue?", Warning)) {
    return CommandResult::Stopped;
  }

  const std::string output = parts.dir + parts.name + engine.settings.scratch;
  if (!FormatInto(engine, lines, output)) {
    // An ordinary abort leaves the partial copy on disk. The function object may be empty, so it
    // is tested before the call.
    if (context.stopped && context.stopped()) ::unlink(output.c_str());
    return CommandResult::Aborted;
  }

  ShowFile(context.host, output, true);
  context.host.Tile();
  return CommandResult::Done;
}

CommandResult ReplaceOriginalFile(CommandContext& context) {
  Engine& engine = context.engine;
  const std::string source = SelectedSource(context);
  if (source.empty()) return CommandResult::Stopped;

  PathParts parts = SplitPath(source);
  parts.ext = std::string(Trim(parts.ext));
  const std::string& scratchExt = engine.settings.scratch;
  if (SameTextEq(parts.ext, scratchExt)) {
    ShowError(engine, "Cannot replace " + scratchExt + " file.");
    return CommandResult::Stopped;
  }
  if (!SameTextEq(parts.ext, ".PAS") &&
      !Confirm(engine, source + "\rSource extension is not '.PAS'.  Continue?", Warning)) {
    return CommandResult::Stopped;
  }

  const std::string scratch = parts.dir + parts.name + scratchExt;
  const std::string backup = BackupPath(source, engine.settings.backupext);
  // The window only has to exist: what replaces the source is the scratch file on disk, not the
  // lines this window holds.
  if (context.host.FindFileWindow(scratch) == nullptr) {
    ShowError(engine, "Replacement file must be in open window.");
    return CommandResult::Stopped;
  }
  if (!Confirm(engine, "Copy \r" + scratch + " to " + source + " ?", Confirmation)) {
    return CommandResult::Stopped;
  }
  // The check comes before the backup question, so a refusal leaves source and backup untouched.
  if (context.guard) {
    if (const std::optional<int> line = context.guard(source, scratch)) {
      ShowError(engine, NotReplacedMessage(source, *line));
      return CommandResult::Stopped;
    }
  }

  const BackupAnswer answer = AskAboutBackup(context, source, backup);
  if (answer == BackupAnswer::Cancel) return CommandResult::Stopped;
  // Called between the two copies, and also when an existing backup was kept, hence the test of
  // backupMade.
  const auto reportBackup = [&engine](const BackupOutcome& outcome) {
    if (outcome.backupMade) {
      engine.interaction.ShowMessage("Original saved to " + outcome.backupPath, Ask(Information, mfOKButton),
                                     cmOK);
    }
  };
  // Set before the copies so that the IsAborted test after them speaks of these copies and not of
  // an earlier run.
  engine.abort.Abort(ErrorKind::No, "");
  // The backup is written first; if that copy fails, the rule returns without touching the source.
  const BackupOutcome outcome = ApplyBackupRule(source, scratch, engine.settings.backupext,
                                                answer == BackupAnswer::Replace, engine.abort, reportBackup);
  if (engine.abort.IsAborted()) return CommandResult::Aborted;
  if (outcome.refused != Refusal::None) {
    // The source is left as it is (see ReplaceSource): the message says why.
    ShowError(engine, outcome.message);
    return CommandResult::Stopped;
  }

  ShownFile* sourceWindow =
      context.style.selectByWindow ? context.selection.currentWindow : context.host.FindFileWindow(source);
  if (sourceWindow != nullptr) {
    context.host.ReloadFileWindow(*sourceWindow, context.style.focusReloadedSource);
  } else {
    context.host.OpenFileWindow(source);
  }

  // Answering no, or a failed delete, still ends in Done, because the source has been replaced by
  // now.
  if (Confirm(engine, "Delete " + scratch + "?", Confirmation)) DeleteScratch(context, scratch);
  return CommandResult::Done;
}

void ResetToDefaults(Engine& engine) {
  engine.prefs.SetDefaults();
  engine.prefs.SaveSettings();
}

bool SaveDialogSettings(Engine& engine, const Settings& edited) {
  engine.settings = edited;
  engine.prefs.SaveSettings();
  // SaveSettings checks the record itself, so acceptance is read from acceptedsettings: it equals
  // edited only if the record passed.
  return engine.prefs.acceptedsettings == edited;
}

void ShowPreferenceRefusal(Engine& engine) {
  if (engine.prefs.refusal.empty()) return;
  ShowError(engine, engine.prefs.refusal);
  engine.prefs.refusal.clear();
}

void RefreshSettingsForDialog(Engine& engine) {
  if (engine.fixedSettings != nullptr) return;
  // The layout sets are built from the settings, so a newly read record needs them rebuilt.
  if (engine.prefs.RefreshSettings()) engine.layout.BuildLayoutSets(engine.settings);
  ShowPreferenceRefusal(engine);
}

// Merges three records: with shown A=2 B=3, edited A=4 B=3 and a file that now holds A=2 B=5, the
// saved record is A=4 B=5. Where both sides changed one field, the dialog's value wins. The
// refresh must precede the copy of engine.settings, or the merge would start from the older
// record.
bool SaveDialogSettings(Engine& engine, const Settings& shown, const Settings& edited) {
  RefreshSettingsForDialog(engine);
  Settings merged = engine.settings;
  for (const std::string& field : SettingsFieldNames()) {
    const std::string value = GetSettingsField(edited, field);
    if (value != GetSettingsField(shown, field)) SetSettingsField(merged, field, value);
  }
  return SaveDialogSettings(engine, merged);
}

}  // namespace pastel
