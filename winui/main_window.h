// The MDI frame of pastelw: the menu "MainMenu" dispatched by command number, the file child
// windows, and the host through which the shared commands open, reload, close and arrange them.
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <string>
#include <vector>

#include "runctl/commands.h"
#include "winui/windowed_form.h"

class QMdiArea;
class QMdiSubWindow;
class QMenu;

namespace pastel::winui {

class FileWindow;

// The menu item identifiers of "MainMenu".
namespace command {
constexpr int Exit = 1;
constexpr int Open = 101;
constexpr int Tile = 201;
constexpr int Cascade = 202;
constexpr int BlockStructure = 301;
constexpr int CapitalizationRules = 302;
constexpr int General = 303;
constexpr int ReformatSource = 304;
constexpr int ReplaceOriginalFile = 305;
constexpr int ResetToDefaults = 306;
constexpr int Spaces = 307;
constexpr int IfStatements = 308;
constexpr int ProductSupport = 402;
constexpr int Ombudsman = 403;
constexpr int Copyright = 404;
// The window list in the File popup: child i (0-based, in the order opened) is FirstChild + i.
constexpr int FirstChild = 4100;
}  // namespace command

class MainWindow : public QMainWindow, public FileWindowHost {
  Q_OBJECT

 public:
  explicit MainWindow(Engine& engine);
  ~MainWindow() override;

  // Runs the command with this number; a failure of the toolkit goes to FrameworkError.
  void Dispatch(int command);
  // Open: an already open child gets the focus, otherwise a new child is opened.
  void OpenFile(const std::string& path);
  void Cascade();
  // The toolkit failed to make a window or run a dialog: beep, "got here", a File_Err abort.
  void FrameworkError();

  // FileWindowHost
  ShownFile* FindFileWindow(const std::string& path) override;
  ShownFile* OpenFileWindow(const std::string& path) override;
  void ReloadFileWindow(ShownFile& window, bool focus) override;
  void CloseFileWindow(ShownFile& window) override;
  void Tile() override;
  void Beep() override;

  const CurrentSelection& Selection() const { return selection_; }
  WindowedForm& Form() { return form_; }
  QMdiArea* Area() const { return area_; }
  QMenu* FileMenu() const { return fileMenu_; }
  // The child windows in the order they were opened.
  std::vector<FileWindow*> FileWindows() const;
  int beepCount = 0;

 protected:
  bool event(QEvent* event) override;

 private:
  void BuildMenu();
  void RebuildWindowList();
  void OnSubWindowActivated(QMdiSubWindow* window);
  void ChooseAndOpen();
  void BringActiveChildToFront();
  // Activates the child and gives it the keyboard focus, now or once the frame is active again.
  void MakeActive(FileWindow* window);
  QRect ClientRect() const;
  void RunCommand(CommandResult (*run)(CommandContext&));
  CommandContext Context();

  Engine& engine_;
  CurrentSelection selection_;
  WindowedForm form_;
  QMdiArea* area_;
  QMenu* fileMenu_ = nullptr;
  std::vector<QAction*> windowListActions_;
  // The child that last received an activation message, until it receives its deactivation.
  QPointer<FileWindow> activeChild_;
  // The child File > Open chose while the frame was not active, until the frame is active again.
  QPointer<FileWindow> chosenWhileInactive_;
  // While the frame's activation is handled, until the chosen child is made active again.
  bool restoringFocus_ = false;
  // Whether the outer size has been set once the window manager's frame is known.
  bool frameFitted_ = false;
};

}  // namespace pastel::winui
