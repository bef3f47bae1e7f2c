// The desktop of the text-mode application: it owns the menu bar, the status line, the memory
// indicator and the file windows, runs the commands, and is the commands' FileWindowHost.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <final/final.h>

#include "dosui/file_window.h"
#include "dosui/layout.h"
#include "dosui/text_form.h"
#include "runctl/commands.h"

namespace pastel {
class Engine;
}

namespace pastel::dosui {

// The bottom row: " Alt-F1:Exit  Alt-F2:Close  Alt-F3:Toggle 43/50  F10:Menu ".
class StatusLine : public finalcut::FWindow {
 public:
  struct Item {
    std::wstring key;   // highlighted
    std::wstring text;  // after the key
    std::function<void()> action;
  };
  StatusLine(finalcut::FWidget* parent, std::vector<Item> items);
  void Place();
  void onMouseDown(finalcut::FMouseEvent* event) override;
  void onMouseUp(finalcut::FMouseEvent* event) override;

 protected:
  void draw() override;

 private:
  int ItemAt(int x) const;  // the item at column x, or -1
  std::vector<Item> items_;
  int pressed_ = -1;
};

// Free memory, right-aligned in 9 columns over the right end of the status line.
class MemoryField : public finalcut::FWindow {
 public:
  explicit MemoryField(finalcut::FWidget* parent);
  void Place();
  // Redraws when the figure changed since it was last shown.
  void Refresh();

 protected:
  void draw() override;

 private:
  std::wstring shown_;
};

// An invisible receiver of one global key.
class KeyAction : public finalcut::FWidget {
 public:
  // action runs when the key comes; it decides itself what a key means while a box is open.
  KeyAction(finalcut::FWidget* parent, std::function<void()> action);
  void onAccel(finalcut::FAccelEvent* event) override;

 private:
  std::function<void()> action_;
};

class Desktop : public finalcut::FWidget, public FileWindowHost {
 public:
  Desktop(finalcut::FWidget* root, Engine& engine);
  ~Desktop() override;

  // FileWindowHost
  ShownFile* FindFileWindow(const std::string& path) override;
  ShownFile* OpenFileWindow(const std::string& path) override;
  void ReloadFileWindow(ShownFile& window, bool focus) override;
  void CloseFileWindow(ShownFile& window) override;
  void Tile() override;
  void Beep() override;

  // The commands. While a modal box or dialog is open, none of them runs but Exit, which ends
  // that box as Cancel does and ends the program once the command that opened it is done.
  void Open();
  void Cascade();
  void CloseFocused();
  void Exit();
  void OpenMenuBar();
  void ToggleRows();
  void ReformatSource();
  void ReplaceOriginalFile();
  void ResetToDefaults();
  void AboutBox(int which);

  // Deletes every file window at once (shut-down, and the benchmark between its rounds).
  void DiscardFileWindows();
  // The interaction services' text-mode form.
  TextModeForm& form() { return form_; }

  // Called by the application when it is idle (also while a modal box waits for the user).
  void Idle();
  // Ends the program with status once no modal box is open any more: the open box ends as
  // Cancel does. With stopNow (a signal), every box that follows ends at once too and the
  // running Reformat is stopped.
  void EndProgram(int status, bool stopNow);
  // Whether a signal asked the program to end; also stops the running Reformat.
  bool StopRequested();
  // Signals that ask the program to end (SIGINT, SIGTERM); may stay null.
  std::function<int()> receivedSignal;

  // Whether a modal box or dialog is open.
  static bool ModalOpen();
  // Gives the keyboard back to a file window when none has it (after a box, a run that stopped,
  // a window closed) and draws the focused window's title as active.
  void RestoreFocus();

  // Shows the always-on-top fields once the screen exists.
  void ShowFields();

  void onKeyPress(finalcut::FKeyEvent* event) override;

 protected:
  void adjustSize() override;

 private:
  void BuildMenus();
  void AddKey(finalcut::FKey key, std::function<void()> action);
  FileWindow* WindowOf(const ShownFile& shown);
  FileWindow* WindowNumbered(int number);
  void Activate(FileWindow& window);
  void Forget(FileWindow& window);
  // Runs a command of the menus, the keys or the status line; none runs while a modal box is
  // open. The focus goes back to a file window afterwards.
  void Command(const std::function<void()>& command);
  std::function<void()> AsCommand(std::function<void()> command);
  FileWindow* FocusedWindow();
  void CloseTopModal();
  void NoteModal();
  void Arrange(const std::vector<CellRect>& cells);
  CommandContext Context();

  Engine& engine_;
  CurrentSelection selection_;
  FileWindowServices services_;
  TextModeForm form_;
  WindowNumbering numbers_;
  std::vector<FileWindow*> windows_;  // open file windows, in creation order
  std::vector<std::string> openHistory_;
  // Where the focus goes when the focused window was closed: the window after it.
  std::size_t nextAfterClose_ = 0;
  bool closedFocused_ = false;
  bool endPending_ = false;
  bool stopNow_ = false;
  int endStatus_ = 0;
  bool menuWanted_ = false;  // F10:Menu was clicked
  // Whether the focused window's title was drawn since the last box closed (a box drawn over
  // it leaves it drawn as inactive).
  bool titleDrawnActive_ = true;

  // Before the menu bar: its construction already lays out the desktop.
  std::unique_ptr<StatusLine> status_;
  std::unique_ptr<MemoryField> memory_;
  finalcut::FMenuBar menubar_{this};
  std::vector<std::unique_ptr<finalcut::FMenu>> menus_;
  std::vector<std::unique_ptr<finalcut::FMenuItem>> items_;
  std::vector<std::unique_ptr<KeyAction>> keys_;
};

}  // namespace pastel::dosui
