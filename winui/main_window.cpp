#include "winui/main_window.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QIcon>
#include <QMdiArea>
#include <QMenuBar>
#include <QScreen>
#include <QShortcut>
#include <QStyle>
#include <QTreeView>
#include <algorithm>
#include <exception>

#include "engine/engine.h"
#include "runctl/file_identity.h"
#include "runctl/meaning/guard.h"
#include "winui/about.h"
#include "winui/arrange.h"
#include "winui/file_window.h"

// Resources of a static library are registered by name, outside any namespace.
static void RegisterWinuiResources() { Q_INIT_RESOURCE(winui); }

namespace pastel::winui {

namespace {

struct MenuItem {
  const char* text;  // nullptr: a separator
  int command;
};
struct Popup {
  const char* title;
  std::vector<MenuItem> items;
};

// "MainMenu": the popups, their items and command numbers.
const std::vector<Popup>& MainMenu() {
  // Built on the first call and shared afterwards. The File popup has to stay first, because
  // BuildMenu gives the window list to the first popup it creates.
  static const std::vector<Popup> menu = {
      {"&File", {{"&Open", command::Open}, {nullptr, 0}, {"E&xit", command::Exit}}},
      {"&Window", {{"&Tile", command::Tile}, {"&Cascade", command::Cascade}}},
      {"&Control",
       {{"&General", command::General},
        {"&Spaces", command::Spaces},
        {"'&if' Statements", command::IfStatements},
        {"&Block Structure", command::BlockStructure},
        {"&Capitalization Rules", command::CapitalizationRules},
        {nullptr, 0},
        {"&Reset to Defaults", command::ResetToDefaults}}},
      {"&PASTEL", {{"&Reformat Source", command::ReformatSource}, {"Re&place Original File", command::ReplaceOriginalFile}}},
      {"&About",
       {{"&Product Support", command::ProductSupport},
        {"&Ombudsman", command::Ombudsman},
        {"&Copyright", command::Copyright}}},
  };
  return menu;
}

// Combining the two values promotes them to int, hence the cast back to 16 bits. LookOf takes the
// kind from the low two bits and the buttons from their own flags.
std::uint16_t Ask(MessageKind kind, std::uint16_t buttons) { return static_cast<std::uint16_t>(kind | buttons); }

void FitColumnsOnceListed(QFileDialog& dialog) {
  auto* model = dialog.findChild<QFileSystemModel*>();
  auto* list = dialog.findChild<QTreeView*>("treeView");
  if (model == nullptr || list == nullptr) return;
  // Each folder listed gives every column the width its texts need (the dialog's own widths cut
  // the type and the date), and the dialog grows to show them all, as far as the screen allows.
  QObject::connect(model, &QFileSystemModel::directoryLoaded, &dialog, [&dialog, list] {
    for (int column = 0; column < list->header()->count(); ++column) list->resizeColumnToContents(column);
    const int missing = list->header()->length() - list->viewport()->width();
    if (missing <= 0) return;
    const QRect screen = dialog.screen()->availableGeometry();
    const int width = std::min(dialog.width() + missing, screen.width());
    const int left = std::clamp(dialog.x() - (width - dialog.width()) / 2, screen.left(), screen.right() + 1 - width);
    dialog.setGeometry(left, dialog.y(), width, dialog.height());
  });
}

}  // namespace

MainWindow::MainWindow(Engine& engine) : engine_(engine), form_(this), area_(new QMdiArea(this)) {
  RegisterWinuiResources();
  setObjectName("PASTEL");
  setWindowTitle("PASTEL");
  // The program's icon, also in the title bar of every box and dialog (they have no owner).
  const QIcon icon(":/winui/aaa_orchard.png");
  QApplication::setWindowIcon(icon);
  setWindowIcon(icon);
  setCentralWidget(area_);
  area_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  area_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  BuildMenu();
  connect(area_, &QMdiArea::subWindowActivated, this, &MainWindow::OnSubWindowActivated);

  // 40 pixels from the left and top edges, the screen's size less 80 pixels each way; the window
  // manager's frame, once known, is taken off the inner size (event).
  const QRect screen = QApplication::primaryScreen()->geometry();
  move(screen.left() + 40, screen.top() + 40);
  resize(screen.width() - 80, screen.height() - 80);
}

bool MainWindow::event(QEvent* event) {
  // The frame active again: the area hands its activation back to a child within this event.
  // The child chosen meanwhile is made active right after, before the event is over, so that the
  // focus the toolkit gives the frame next goes to it and a key already waiting acts on it; made
  // later, it would undo what such a key did (another child chosen, this one closed).
  const bool reactivating = event->type() == QEvent::WindowActivate && chosenWhileInactive_ && !restoringFocus_;
  if (reactivating) restoringFocus_ = true;
  const bool handled = QMainWindow::event(event);
  if (reactivating) {
    restoringFocus_ = false;
    FileWindow* chosen = chosenWhileInactive_;
    chosenWhileInactive_ = nullptr;
    const std::vector<FileWindow*> windows = FileWindows();
    if (chosen != nullptr && std::find(windows.begin(), windows.end(), chosen) != windows.end()) MakeActive(chosen);
  }
  // The frame arrives after the window is shown, when the window manager has put its own around
  // it: from then on the outer edges are what sits 40 pixels inside the screen's. A size that
  // someone else gave the window meanwhile is left alone.
  const bool placement =
      event->type() == QEvent::Show || event->type() == QEvent::Move || event->type() == QEvent::Resize;
  if (!placement || frameFitted_ || !isVisible() || isMaximized()) return handled;
  const QRect screen = QApplication::primaryScreen()->geometry();
  const QSize first(screen.width() - 80, screen.height() - 80);
  if (size() != first) {
    frameFitted_ = true;
  } else if (frameGeometry().size() != size()) {
    frameFitted_ = true;
    const QSize frame = frameGeometry().size() - size();
    resize(screen.width() - 80 - frame.width(), screen.height() - 80 - frame.height());
    move(screen.left() + 40, screen.top() + 40);
  }
  return handled;
}

MainWindow::~MainWindow() {
  // The children go first, while the selection they clear still exists, and without their
  // activation changes reaching this half-destroyed window.
  area_->disconnect(this);
  // FileWindows returns a separate vector, so deleting children does not disturb the loop. Left to
  // Qt's parent ownership, they would be deleted only after this class's members were gone.
  for (FileWindow* window : FileWindows()) delete window;
}

void MainWindow::BuildMenu() {
  menuBar()->setObjectName("MainMenu");
  for (const Popup& popup : MainMenu()) {
    QMenu* menu = menuBar()->addMenu(popup.title);
    for (const MenuItem& item : popup.items) {
      if (item.text == nullptr) {
        menu->addSeparator();
        continue;
      }
      menu->addAction(item.text)->setData(item.command);
    }
    if (fileMenu_ == nullptr) fileMenu_ = menu;
  }
  connect(fileMenu_, &QMenu::aboutToShow, this, &MainWindow::RebuildWindowList);
  // F10 opens the menu, as Alt with a popup's letter does: the menu keys of the system the
  // program was made for, which Qt leaves to the desktop.
  auto* menuKey = new QShortcut(QKeySequence(Qt::Key_F10), this);
  connect(menuKey, &QShortcut::activated, this, [this] { menuBar()->setActiveAction(menuBar()->actions().front()); });
  // The keys of a multiple-document program: Ctrl+F6 to the next child (Shift: the one before),
  // Ctrl+F4 closes the active child.
  const auto key = [this](QKeyCombination combination, auto slot) {
    connect(new QShortcut(QKeySequence(combination), this), &QShortcut::activated, area_, slot);
  };
  key(Qt::CTRL | Qt::Key_F6, &QMdiArea::activateNextSubWindow);
  key(Qt::CTRL | Qt::SHIFT | Qt::Key_F6, &QMdiArea::activatePreviousSubWindow);
  // Qt's children close on the platform's Close keys, Ctrl+F4 only where the desktop's scheme
  // has it: elsewhere it is added (never twice, as two shortcuts for one key would both be dead).
  if (!QKeySequence::keyBindings(QKeySequence::Close).contains(QKeySequence(Qt::CTRL | Qt::Key_F4))) {
    key(Qt::CTRL | Qt::Key_F4, &QMdiArea::closeActiveSubWindow);
  }
  connect(menuBar(), &QMenuBar::triggered, this, [this](QAction* action) {
    if (action->data().isValid()) Dispatch(action->data().toInt());
  });
}

void MainWindow::RebuildWindowList() {
  for (QAction* action : windowListActions_) {
    fileMenu_->removeAction(action);
    delete action;
  }
  windowListActions_.clear();
  const std::vector<FileWindow*> windows = FileWindows();
  if (windows.empty()) return;
  windowListActions_.push_back(fileMenu_->addSeparator());
  for (std::size_t i = 0; i < windows.size(); ++i) {
    // The first nine entries get their digit as mnemonic. From the tenth on there is none, because
    // "&10" would claim the 1 again.
    const QString number = i < 9 ? "&" + QString::number(i + 1) : QString::number(i + 1);
    QAction* action = fileMenu_->addAction(number + " " + windows[i]->windowTitle());
    // The number encodes a position in FileWindows, not a pointer: the third child carries 4102,
    // and Dispatch subtracts FirstChild to get index 2.
    action->setData(command::FirstChild + static_cast<int>(i));
    action->setCheckable(true);
    action->setChecked(windows[i] == activeChild_);
    windowListActions_.push_back(action);
  }
}

void MainWindow::Dispatch(int number) {
  try {
    switch (number) {
      case command::Exit: close(); break;
      case command::Open: ChooseAndOpen(); break;
      case command::Tile: Tile(); break;
      case command::Cascade: Cascade(); break;
      case command::General: RunOptionDialog(this, engine_, OptionDialog::General); break;
      case command::Spaces: RunOptionDialog(this, engine_, OptionDialog::Spaces); break;
      case command::IfStatements: RunOptionDialog(this, engine_, OptionDialog::IfStatements); break;
      case command::BlockStructure: RunOptionDialog(this, engine_, OptionDialog::Blocks); break;
      case command::CapitalizationRules: RunOptionDialog(this, engine_, OptionDialog::CapRules); break;
      case command::ResetToDefaults: pastel::ResetToDefaults(engine_); break;
      case command::ReformatSource: RunCommand(pastel::ReformatSource); break;
      case command::ReplaceOriginalFile: RunCommand(pastel::ReplaceOriginalFile); break;
      case command::ProductSupport:
      case command::Ombudsman:
      case command::Copyright: {
        const auto which = static_cast<AboutDialog>(number - command::ProductSupport);
        QDialog* dialog = MakeAboutDialog(this, which);
        dialog->exec();
        delete dialog;
        break;
      }
      default: {
        const std::vector<FileWindow*> windows = FileWindows();
        const int index = number - command::FirstChild;
        if (index >= 0 && index < static_cast<int>(windows.size())) MakeActive(windows[index]);
        break;
      }
    }
  } catch (const std::exception&) {
    FrameworkError();
  }
}

CommandContext MainWindow::Context() {
  // Made anew for each command, so the meaning guard is built from the settings in force when the
  // command starts.
  return CommandContext{engine_, *this, selection_, kWindowedStyle, MakeMeaningGuard(engine_.settings)};
}

void MainWindow::RunCommand(CommandResult (*run)(CommandContext&)) {
  // A named variable is needed, since run takes a non-const reference, which cannot bind to a
  // temporary.
  CommandContext context = Context();
  run(context);
}

void MainWindow::ChooseAndOpen() {
  const QString start =
      selection_.currentFile.empty() ? QString() : QFileInfo(QFile::decodeName(selection_.currentFile.c_str())).path();
  // Qt's own dialog everywhere, so that "*.pas" matches without regard to case on every desktop.
  QFileDialog dialog(this, "Open", start, "Pascal files (*.pas);;All files (*)");
  dialog.setObjectName("FileOpen");
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setFilter(dialog.filter() & ~QDir::CaseSensitive);
  FitColumnsOnceListed(dialog);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  OpenFile(QFile::encodeName(dialog.selectedFiles().front()).toStdString());
}

void MainWindow::OpenFile(const std::string& path) {
  if (ShownFile* shown = FindFileWindow(path)) {
    MakeActive(static_cast<FileWindow*>(shown));
    return;
  }
  OpenFileWindow(path);
}

void MainWindow::MakeActive(FileWindow* window) {
  area_->setActiveSubWindow(window);
  window->View()->setFocus();
  // Behind a dialog or a menu (or before the frame is first shown) the frame is not active: when
  // it is again, the toolkit gives the focus back to the child that had it before. The child
  // chosen meanwhile is the one that is to be active then.
  if (!isActiveWindow()) chosenWhileInactive_ = window;
}

void MainWindow::FrameworkError() {
  Beep();
  engine_.interaction.ShowMessage("got here", Ask(Warning, mfOKButton), cmOK);
  engine_.abort.Abort(ErrorKind::File_Err, "got here");
}

std::vector<FileWindow*> MainWindow::FileWindows() const {
  std::vector<FileWindow*> windows;
  // Creation order does not change when children are activated or restacked, so window list
  // numbers and the tiling order stay stable.
  for (QMdiSubWindow* sub : area_->subWindowList(QMdiArea::CreationOrder)) {
    if (auto* window = qobject_cast<FileWindow*>(sub)) windows.push_back(window);
  }
  return windows;
}

ShownFile* MainWindow::FindFileWindow(const std::string& path) {
  // One file, one window, whatever name it was opened by; of several, the last one opened.
  const PathIdentity wanted = IdentityOf(path);
  ShownFile* found = nullptr;
  for (FileWindow* window : FileWindows()) {
    if (window->Path() == path || IdentityOf(window->Path()) == wanted) found = window;
  }
  return found;
}

ShownFile* MainWindow::OpenFileWindow(const std::string& path) {
  if (!FileExists(path)) {
    engine_.interaction.ShowMessage("Cannot open -- " + path, Ask(Error, mfOKButton), cmOK);
    return nullptr;
  }
  auto* window = new FileWindow(path, selection_);
  if (area_->addSubWindow(window) == nullptr) {
    delete window;
    FrameworkError();
    return nullptr;
  }
  const QRect client = ClientRect();
  window->resize(std::max(200, client.width() * 2 / 3), std::max(150, client.height() * 2 / 3));
  window->show();
  // Where the frame put it, moved back inside where it would stick out (as far as it fits).
  const QRect placed = window->geometry();
  const int x = std::max(client.left(), std::min(placed.left(), client.right() + 1 - placed.width()));
  const int y = std::max(client.top(), std::min(placed.top(), client.bottom() + 1 - placed.height()));
  window->move(x, y);
  MakeActive(window);
  return window;
}

void MainWindow::ReloadFileWindow(ShownFile& shown, bool focus) {
  auto& window = static_cast<FileWindow&>(shown);
  window.Reload();
  if (focus) {
    MakeActive(&window);
  }
}

void MainWindow::CloseFileWindow(ShownFile& shown) {
  auto* window = static_cast<FileWindow*>(&shown);
  // Only the active child may be toggled; calling Activation on an inactive one would turn it
  // active. Clearing activeChild_ before the removal keeps OnSubWindowActivated from toggling this
  // child a second time if the area then activates another.
  if (window == activeChild_) {
    window->Activation();
    activeChild_ = nullptr;
  }
  // removeSubWindow only detaches the child from the area, so it still has to be deleted.
  area_->removeSubWindow(window);
  delete window;
}

void MainWindow::OnSubWindowActivated(QMdiSubWindow* sub) {
  auto* window = qobject_cast<FileWindow*>(sub);
  // Another child chosen since (by the user, or a command) is the one to keep.
  if (!restoringFocus_ && window != chosenWhileInactive_) chosenWhileInactive_ = nullptr;
  if (window == activeChild_) return;
  // The frame itself losing activation (a message box, another program) leaves its active child
  // as it is; only a change among the children counts.
  if (window == nullptr && !isActiveWindow() && !FileWindows().empty()) return;
  // The old child's deactivation first, then the new child's activation.
  if (activeChild_) activeChild_->Activation();
  activeChild_ = window;
  if (window != nullptr) window->Activation();
}

QRect MainWindow::ClientRect() const {
  // The frame's client area as it is without scroll bars: they come up only while a child sticks
  // out, and go once the children are arranged inside.
  return QRect(QPoint(0, 0), area_->contentsRect().size());
}

void MainWindow::Tile() {
  const std::vector<FileWindow*> windows = FileWindows();
  const auto rects = TileColumnsFirst(static_cast<int>(windows.size()), ClientRect());
  if (!rects) return;  // too small a frame for the grid: the windows stay as they are
  for (std::size_t i = 0; i < windows.size(); ++i) {
    windows[i]->showNormal();
    windows[i]->setGeometry((*rects)[i]);
  }
  BringActiveChildToFront();
}

void MainWindow::Cascade() {
  const std::vector<FileWindow*> windows = FileWindows();
  const int step = style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this);
  const std::vector<QRect> rects = CascadeRects(static_cast<int>(windows.size()), ClientRect(), step);
  for (std::size_t i = 0; i < windows.size(); ++i) {
    windows[i]->showNormal();
    windows[i]->setGeometry(rects[i]);
    windows[i]->raise();
  }
  BringActiveChildToFront();
}

void MainWindow::BringActiveChildToFront() {
  // Arranging stacks the children in the order they were opened; the active one goes back on
  // top, with the keyboard focus, so that what the user sees is what the keys and Reformat act on.
  if (!activeChild_) return;
  activeChild_->raise();
  MakeActive(activeChild_);
}

void MainWindow::Beep() {
  ++beepCount;
  QApplication::beep();
}

}  // namespace pastel::winui
