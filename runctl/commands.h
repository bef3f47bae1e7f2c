// The interface commands shared by both programs: Reformat Source, Replace Original File, Reset
// to Defaults and the save of an option dialog. They talk to the user only through the
// interaction services and to the screen only through FileWindowHost, so that the text-mode and
// the windowed interface run the same steps; where the two programs differ, CommandStyle says
// how.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace pastel {

class Engine;
struct Settings;
struct SourceLines;

// A window that shows a file, as the commands see it.
class ShownFile {
 public:
  virtual ~ShownFile() = default;
  // The path the window was opened with, exactly as given (the caption shows it).
  virtual const std::string& Path() const = 0;
  // The lines the window holds: the input of Reformat Source.
  virtual const SourceLines& Lines() const = 0;
};

// The desktop (text mode) or the MDI frame (windowed): the file windows and their arrangement.
class FileWindowHost {
 public:
  virtual ~FileWindowHost() = default;
  // The window that shows the file path names, by the file's identity (SameFile,
  // runctl/file_identity.h), or nullptr.
  virtual ShownFile* FindFileWindow(const std::string& path) = 0;
  // Opens a new window for path and gives it the focus; reports its own failure to the user
  // and returns nullptr then.
  virtual ShownFile* OpenFileWindow(const std::string& path) = 0;
  // Reads the window's file again into new lines and redraws it; with focus it also comes to
  // the front with the keyboard focus. Reports its own failure (the window then holds no lines).
  virtual void ReloadFileWindow(ShownFile& window, bool focus) = 0;
  virtual void CloseFileWindow(ShownFile& window) = 0;
  virtual void Tile() = 0;
  virtual void Beep() = 0;
};

// The file that the commands act on: the focused (text mode) or active (windowed) file window.
struct CurrentSelection {
  std::string currentFile;
  ShownFile* currentWindow = nullptr;
};

// Where the two programs' commands differ.
struct CommandStyle {
  // Text mode: a file is selected when currentFile is not blank (it is trimmed first).
  // Windowed: when there is a currentWindow, whose path is used untrimmed.
  bool selectByWindow = false;
  // Windowed: a beep before asking whether to replace an existing backup.
  bool beepBeforeBackupQuestion = false;
  // After the source was replaced, its window is reloaded; text mode also brings it to the front
  // with the focus, the windowed program leaves it where it is.
  bool focusReloadedSource = true;
};
constexpr CommandStyle kTextModeStyle{false, false, true};
constexpr CommandStyle kWindowedStyle{true, true, false};

// Compares a source with its reformatted copy before the copy may replace it. Returns the
// 1-based line of the source at which the two read differently, or nothing when they hold the
// same program (or the check cannot decide).
using MeaningGuard = std::function<std::optional<int>(const std::string& source, const std::string& scratch)>;

struct CommandContext {
  Engine& engine;
  FileWindowHost& host;
  CurrentSelection& selection;
  CommandStyle style;
  MeaningGuard guard;  // empty: no check
  // True when the program was asked to end while a run went on (a signal): the run's partial
  // scratch copy is removed. Empty: never.
  std::function<bool()> stopped{};
};

// The scratch copy of a source: directory + name + the scratch extension of the preferences.
std::string ScratchPath(const std::string& source, const Engine& engine);

enum class CommandResult {
  Done,       // every step ran
  Stopped,    // a precondition failed, or the user said no or cancelled
  Aborted,    // the engine or a file operation aborted (already reported)
};

// Reformats the lines of the current window into its scratch copy, shows the copy and tiles.
CommandResult ReformatSource(CommandContext& context);

// Puts the scratch copy in place of the current source, with the backup rule.
CommandResult ReplaceOriginalFile(CommandContext& context);

// SetDefaults, then SaveSettings.
void ResetToDefaults(Engine& engine);

// The OK of an option dialog: edited becomes the record in force and is saved. When a check
// fails its message is shown and every preference returns to the last accepted record; returns
// whether edited was accepted.
bool SaveDialogSettings(Engine& engine, const Settings& edited);

// The message of a preference record that was read and refused (engine.prefs.refusal: the file
// and the fields at fault), shown as an error once; nothing when there is none. The interfaces
// call it once they are up, for the record read at start-up.
void ShowPreferenceRefusal(Engine& engine);

// Before an option dialog shows the preferences: PASTEL.INI is read again, so that the dialog
// shows what another instance of the program saved meanwhile instead of this one's older record
// (which its OK would then write over the other's change). A new record there that fails the
// preference checks is said (ShowPreferenceRefusal) and the dialog shows the last accepted one;
// the file stays as it is until an OK saves.
void RefreshSettingsForDialog(Engine& engine);

// The OK of an option dialog that opened with shown: the preferences the user changed (those in
// which edited differs from shown) are put onto the record PASTEL.INI holds now, and that record
// is saved as SaveDialogSettings(engine, edited) does; so a change another instance saved while
// the dialog was open is kept. Returns whether the record was accepted.
bool SaveDialogSettings(Engine& engine, const Settings& shown, const Settings& edited);

}  // namespace pastel
