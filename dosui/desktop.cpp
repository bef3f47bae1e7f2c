/*
 * Puts together the full-screen interface around one engine: menus, accelerator keys, a status
 * line, a free-memory field and the numbered file windows. User input reaches Desktop through menu
 * items, status items and KeyAction widgets, and ordinary commands pass through Command, which
 * drops them while a dialog is open or the program is ending and afterwards gives the keyboard
 * back to a file window. Idle does the follow-up work between events: it notices stop requests,
 * opens a wanted menu bar and repairs the focus. The flags endPending_ and stopNow_ carry the end
 * of the program across nested dialogs. File windows are held as plain pointers in opening order,
 * and each one leaves the list through Forget when it closes.
 */
#include "dosui/desktop.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "dosui/desktop_cells.h"
#include "dosui/dialogs/option_dialogs.h"
#include "dosui/open_dialog.h"
#include "engine/engine.h"
#include "runctl/file_identity.h"
#include "runctl/meaning/guard.h"
#include "runctl/version.h"

namespace pastel::dosui {

using finalcut::FKey;
using finalcut::FPoint;
using finalcut::FSize;

namespace {

// Free memory of the system: what it can still give to programs without swapping.
unsigned long long FreeMemoryBytes() {
  // Each line is read as three words: name, number, unit. A line without a unit throws the reading
  // out of step and ends the loop, but MemAvailable stands near the top, before any such line. An
  // unreadable file or an absent field gives 0.
  std::ifstream meminfo("/proc/meminfo");
  std::string name;
  unsigned long long kilobytes = 0;
  std::string unit;
  while (meminfo >> name >> kilobytes >> unit) {
    if (name == "MemAvailable:") return kilobytes * 1024;
  }
  return 0;
}

// A menu item's text with its key shown at the right, as "Alt-X" rather than the library's own
// key names.
std::wstring WithKey(const std::wstring& label, const std::wstring& key) {
  // The ampersand only marks the hot key and takes no cell, so it is not counted. "&Open" shows 4
  // cells and gets 8 spaces, which starts its key after 12 cells; a label of more than 10 visible
  // cells still gets 2 spaces.
  const auto visible = static_cast<int>(label.size() - (label.find(L'&') != std::wstring::npos ? 1 : 0));
  return label + std::wstring(static_cast<std::size_t>(std::max(2, 12 - visible)), L' ') + key;
}

// Width and height count cells with the frame but without the title row, which AboutDialog adds.
// Each entry of lines takes one row, so the height must leave room for them all and the button.
struct AboutText {
  const wchar_t* title;
  int width;
  int height;
  std::vector<std::wstring> lines;
};

// The order is fixed by BuildMenus, which passes the positions 0, 1 and 2 to AboutBox.
const std::vector<AboutText>& AboutTexts() {
  static const std::vector<AboutText> texts{
      {L"Product Support", 64, 15,
       {L"PASTEL reformats Turbo Pascal source files.", L"",
        L"Questions and reports of faults are welcome: describe what", L"you did, what you expected and what happened, and add the",
        L"source file and your PASTEL.INI if you can.", L"",
        L"Before you report, try Reset to Defaults on the Control menu", L"and run Reformat Source once more.", L"",
        L"The reformatted copy is checked by you before it replaces", L"the source: Replace Original File always keeps a backup."}},
      {L"Ombudsman", 74, 15,
       {L"When a reformatted copy reads differently from its source, that is",
        L"a fault of this program, never of your source.", L"",
        L"Keep the source, the copy (its scratch extension) and PASTEL.INI,",
        L"and say which preferences you changed.", L"",
        L"Nothing is replaced before you answer Yes to the questions of",
        L"Replace Original File, and the original is saved under its backup", L"name first.", L""}},
      {L"Copyright Notice", 40, 15,
       {L"PASTEL " + DisplayText(ProgramVersion()), L"Pascal source formatter", L"", L"Text-mode interface", L"",
        L"This copy may be used, copied and", L"shared freely."}},
  };
  return texts;
}

// A modal box with one label per text line and an Ok button on the last client row. The labels and
// the button are members, so they are destroyed before the dialog they name as parent.
class AboutDialog : public finalcut::FDialog {
 public:
  AboutDialog(finalcut::FWidget* parent, const AboutText& about) : FDialog{parent} {
    setText(about.title);
    setModal();
    // The box of width by height cells, frame included, and its title row above it (without
    // that row, the last text line would cover the Ok button).
    const int height = about.height + kTitleRows;
    setGeometry(CentredOnDesktop(*parent, about.width, height),
                FSize{static_cast<std::size_t>(about.width), static_cast<std::size_t>(height)});
    for (std::size_t i = 0; i < about.lines.size(); ++i) {
      auto label = std::make_unique<finalcut::FLabel>(finalcut::FString{about.lines[i]}, this);
      label->setGeometry(FPoint{2, 1 + static_cast<int>(i)}, FSize{getClientWidth() - 2, 1});
      labels_.push_back(std::move(label));
    }
    // Centres the 10-cell button: a client width of 62 puts it at column 27, leaving 26 cells on
    // either side.
    ok_.setGeometry(FPoint{static_cast<int>(getClientWidth()) / 2 - 4, static_cast<int>(getClientHeight()) - 1},
                    FSize{10, 1});
    ok_.addCallback("clicked", [this] { done(ResultCode::Accept); });
    ok_.setFocus();
  }

 private:
  std::vector<std::unique_ptr<finalcut::FLabel>> labels_;
  finalcut::FButton ok_{L"&Ok", this};
};

}  // namespace

// A one-row window that stays on top and cannot take the focus, so a click on it leaves the
// keyboard with the file window.
StatusLine::StatusLine(finalcut::FWidget* parent, std::vector<Item> items)
    : FWindow{parent}, items_(std::move(items)) {
  setAlwaysOnTop();
  unsetFocusable();
  ignorePadding();
  Place();
}

void StatusLine::Place() {
  const auto width = getDesktopWidth();
  setGeometry(FPoint{1, static_cast<int>(getDesktopHeight())}, FSize{width, 1}, false);
}

// Paints the items from the left and fills the rest of the row with blanks. The layout, a blank,
// key, text, a blank, must stay in step with the widths ItemAt adds up, or clicks would hit the
// wrong item.
void StatusLine::draw() {
  const auto& theme = getColorTheme();
  std::wstring row;
  print() << FPoint{1, 1};
  for (const Item& item : items_) {
    setColor(theme->menu_active_fg, theme->menu_active_bg);
    print(L" ");
    setColor(theme->menu_hotkey_fg, theme->menu_hotkey_bg);
    print(finalcut::FString{item.key});
    setColor(theme->menu_active_fg, theme->menu_active_bg);
    print(finalcut::FString{item.text + L" "});
    // Kept only to count the cells printed so far; the colours make it impossible to print the row
    // in one piece.
    row += L" " + item.key + item.text + L" ";
  }
  const auto width = static_cast<std::size_t>(getWidth());
  if (row.size() < width) print(finalcut::FString{std::wstring(width - row.size(), L' ')});
}

// Walks the items with the widths used by draw. "Alt-F1" with ":Exit" takes 6 + 5 + 2 = 13 cells,
// so columns 1 to 13 give 0 and column 14 gives 1. Blank space after the last item gives -1.
int StatusLine::ItemAt(int x) const {
  int left = 1;
  for (std::size_t i = 0; i < items_.size(); ++i) {
    const int width = static_cast<int>(items_[i].key.size() + items_[i].text.size()) + 2;
    if (x >= left && x < left + width) return static_cast<int>(i);
    left += width;
  }
  return -1;
}

void StatusLine::onMouseDown(finalcut::FMouseEvent* event) {
  pressed_ = event->getButton() == finalcut::MouseButton::Left ? ItemAt(event->getX()) : -1;
}

void StatusLine::onMouseUp(finalcut::FMouseEvent* event) {
  // An item acts when the button is let go over it, once the click is over: the menu bar that
  // F10:Menu selects would otherwise see the release and let go of the keyboard again.
  const int pressed = pressed_;
  // Cleared before the action, which may run a dialog with an event loop of its own; a release
  // without a new press then does nothing. Letting go over a different item also cancels the
  // click.
  pressed_ = -1;
  if (event->getButton() != finalcut::MouseButton::Left || pressed < 0 || ItemAt(event->getX()) != pressed) return;
  items_[static_cast<std::size_t>(pressed)].action();
}

MemoryField::MemoryField(finalcut::FWidget* parent) : FWindow{parent} {
  setAlwaysOnTop();
  unsetFocusable();
  ignorePadding();
  Place();
}

void MemoryField::Place() {
  const int width = static_cast<int>(getDesktopWidth());
  // At 80 columns the field covers columns 71 to 79; on a very narrow terminal it starts at column
  // 1 instead of left of the screen.
  setGeometry(FPoint{std::max(1, width - 9), static_cast<int>(getDesktopHeight())}, FSize{9, 1}, false);
}

// Called on each idle pass, so it draws only when the displayed text differs, not whenever the
// byte count moves.
void MemoryField::Refresh() {
  const std::wstring text = MemoryText(FreeMemoryBytes());
  if (text == shown_) return;
  shown_ = text;
  redraw();
}

void MemoryField::draw() {
  const auto& theme = getColorTheme();
  setColor(theme->menu_active_fg, theme->menu_active_bg);
  // The first draw can come before the first Refresh, when there is no text yet.
  if (shown_.empty()) shown_ = MemoryText(FreeMemoryBytes());
  print() << FPoint{1, 1} << finalcut::FString{shown_};
}

// A hidden widget whose only work is to receive an accelerator and run its action, since the
// library delivers accelerators to widgets, not to functions.
KeyAction::KeyAction(finalcut::FWidget* parent, std::function<void()> action)
    : FWidget{parent}, action_(std::move(action)) {
  hide();
}

void KeyAction::onAccel(finalcut::FAccelEvent* event) {
  event->accept();
  action_();
}

// Connects the engine to this desktop: the engine reaches the interface through form_, and form_
// asks StopRequested during a run, when Idle may not get its turn. The destructor takes the form
// pointer back.
Desktop::Desktop(finalcut::FWidget* root, Engine& engine)
    : FWidget{root}, engine_(engine), services_{engine.interaction, selection_}, form_(*this) {
  engine_.interaction.form = &form_;
  form_.stopNow = [this] { return StopRequested(); };
  BuildMenus();
  status_ = std::make_unique<StatusLine>(
      this, std::vector<StatusLine::Item>{
                {L"Alt-F1", L":Exit", [this] { Exit(); }},
                {L"Alt-F2", L":Close", AsCommand([this] { CloseFocused(); })},
                {L"Alt-F3", L":Toggle 43/50", AsCommand([this] { ToggleRows(); })},
                // Not a command: the menu bar keeps the keyboard afterwards. It is selected
                // once the click is over (see Idle), as if F10 had been pressed.
                {L"F10", L":Menu", [this] {
                   if (!ModalOpen() && !endPending_) menuWanted_ = true;
                 }},
            });
  memory_ = std::make_unique<MemoryField>(this);
  AddKey(FKey::F3, AsCommand([this] { Open(); }));
  // Exit is bound without AsCommand, because Command would ignore it while a dialog is open.
  // EndProgram closes the top dialog instead, and Idle ends the program once none is left.
  AddKey(FKey::Meta_x, [this] { Exit(); });
  // Alt-F1..F3 arrive as F49..F51 where terminfo names them, else as Meta+F1..F3.
  AddKey(FKey::Meta_f1, [this] { Exit(); });
  AddKey(FKey::F49, [this] { Exit(); });
  AddKey(FKey::Meta_f2, AsCommand([this] { CloseFocused(); }));
  AddKey(FKey::F50, AsCommand([this] { CloseFocused(); }));
  AddKey(FKey::Meta_f3, AsCommand([this] { ToggleRows(); }));
  AddKey(FKey::F51, AsCommand([this] { ToggleRows(); }));
}

Desktop::~Desktop() {
  // The engine is only borrowed and lives on after the desktop, so it must not keep a pointer to
  // form_.
  engine_.interaction.form = nullptr;
  // The windows go before the members they use.
  DiscardFileWindows();
}

void Desktop::DiscardFileWindows() {
  // Closed first (hidden, the focus handed on, each forgotten through onClosing), then deleted
  // here instead of by the event loop: a shown window deleted at once leaves the library's
  // window list pointing at it.
  const std::vector<FileWindow*> open = windows_;
  // Works on a copy because each close makes Forget erase the window from windows_, which would
  // upset a loop over that list.
  for (auto it = open.rbegin(); it != open.rend(); ++it) (*it)->close();
  windows_.clear();
  if (FWidgetList* closed = getWidgetCloseList(); closed != nullptr) {
    // The windows are deleted below, so they must leave the library's close list first; otherwise
    // the event loop would delete them a second time.
    std::erase_if(*closed, [&open](const FWidget* widget) { return std::find(open.begin(), open.end(), widget) != open.end(); });
  }
  for (FileWindow* window : open) delete window;
}

// Registers the key with the root widget, so that it works whichever widget has the focus. The
// list holds a bare pointer; keys_ owns the widget, and its address stays the same when keys_
// grows.
void Desktop::AddKey(FKey key, std::function<void()> action) {
  keys_.push_back(std::make_unique<KeyAction>(this, std::move(action)));
  getRootWidget()->setAcceleratorList().push_back({key, keys_.back().get()});
}

void Desktop::BuildMenus() {
  auto menu = [this](const wchar_t* text) {
    menus_.push_back(std::make_unique<finalcut::FMenu>(finalcut::FString{text}, &menubar_));
    return menus_.back().get();
  };
  auto item = [this](finalcut::FMenu* parent, const std::wstring& text, std::function<void()> action) {
    items_.push_back(std::make_unique<finalcut::FMenuItem>(finalcut::FString{text}, parent));
    // Wrapping here covers all menu items at once, so the actions below need no check of their own
    // for open dialogs or a pending end.
    items_.back()->addCallback("clicked", AsCommand(std::move(action)));
  };
  auto separator = [this](finalcut::FMenu* parent) {
    items_.push_back(std::make_unique<finalcut::FMenuItem>(parent));
    items_.back()->setSeparator();
  };
  auto dialog = [this](OptionDialog which) {
    return [this, which] { RunOptionDialog(this, engine_, which); };
  };

  finalcut::FMenu* file = menu(L"&File");
  item(file, WithKey(L"&Open", L"F3"), [this] { Open(); });
  separator(file);
  item(file, WithKey(L"E&xit", L"Alt-X"), [this] { Exit(); });

  finalcut::FMenu* window = menu(L"&Window");
  item(window, L"&Tile", [this] { Tile(); });
  item(window, L"&Cascade", [this] { Cascade(); });

  finalcut::FMenu* control = menu(L"&Control");
  item(control, L"&General", dialog(OptionDialog::General));
  item(control, L"&Spaces", dialog(OptionDialog::Spaces));
  item(control, L"'&if' Statements", dialog(OptionDialog::IfStatements));
  item(control, L"&Block Structure", dialog(OptionDialog::BlockStructure));
  item(control, L"&Capitalization Rules", dialog(OptionDialog::CapitalizationRules));
  separator(control);
  item(control, L"&Reset to Defaults", [this] { ResetToDefaults(); });

  finalcut::FMenu* pastel = menu(L"&PASTEL");
  item(pastel, L"Re&format Source", [this] { ReformatSource(); });
  item(pastel, L"&Replace Original File", [this] { ReplaceOriginalFile(); });

  finalcut::FMenu* about = menu(L"&About");
  item(about, L"&Product Support", [this] { AboutBox(0); });
  item(about, L"Om&budsman", [this] { AboutBox(1); });
  item(about, L"&Copyright", [this] { AboutBox(2); });
}

// Both fields share the last row, so memory_ is raised last to lie over the status line. To be
// called after the desktop itself is shown.
void Desktop::ShowFields() {
  status_->show();
  memory_->show();
  finalcut::FWindow::raiseWindow(status_.get());
  finalcut::FWindow::raiseWindow(memory_.get());
}

// Both fields are null until the constructor has made them, and a size change may arrive earlier.
void Desktop::adjustSize() {
  FWidget::adjustSize();
  if (status_) status_->Place();
  if (memory_) memory_->Place();
}

void Desktop::Idle() {
  memory_->Refresh();
  NoteModal();
  // StopRequested comes first because it also polls for a signal: behind endPending_ it would be
  // skipped, and a signal arriving while an ordinary end waits for a dialog would go unnoticed. An
  // ordinary end waits for the remaining dialogs; a stop closes them, pass by pass.
  if (StopRequested() || endPending_) {
    if (!ModalOpen()) {
      finalcut::FApplication::exit(endStatus_);
    } else if (stopNow_) {
      CloseTopModal();
    }
    return;
  }
  if (menuWanted_) {
    menuWanted_ = false;
    OpenMenuBar();
    return;
  }
  RestoreFocus();
}

bool Desktop::ModalOpen() { return finalcut::FWidget::getModalDialogCounter() > 0; }

void Desktop::NoteModal() {
  // A box drawn over the focused window leaves its title drawn as inactive.
  if (ModalOpen()) titleDrawnActive_ = false;
}

void Desktop::CloseTopModal() {
  // The cast gives null when there is no active window or it is not a dialog, and the search below
  // takes over.
  auto* active = dynamic_cast<finalcut::FDialog*>(finalcut::FWidget::getActiveWindow());
  if (active != nullptr && active->isModal() && active->isShown()) {
    active->close();
    return;
  }
  // Otherwise the modal dialog shown last.
  if (FWidgetList* dialogs = getDialogList(); dialogs != nullptr) {
    for (auto it = dialogs->rbegin(); it != dialogs->rend(); ++it) {
      auto* dialog = dynamic_cast<finalcut::FDialog*>(*it);
      if (dialog != nullptr && dialog->isModal() && dialog->isShown()) {
        dialog->close();
        return;
      }
    }
  }
}

// Records the end and starts it; with a dialog open, the exit itself is left to Idle. A stop
// overrides an ordinary end but not the reverse: Exit with status 0 followed by SIGTERM ends with
// 143, and a later Exit leaves 143 in place.
void Desktop::EndProgram(int status, bool stopNow) {
  if (stopNow && !stopNow_) {
    stopNow_ = true;
    endStatus_ = status;
    // A run in progress stops at its next line; the command removes its partial copy.
    engine_.abort.Abort(ErrorKind::Silent, "stopped by a signal");
  } else if (!endPending_) {
    endStatus_ = status;
  }
  endPending_ = true;
  if (ModalOpen()) {
    CloseTopModal();
  } else {
    finalcut::FApplication::exit(endStatus_);
  }
}

// Turns a received signal into the end of the program, once: EndProgram sets stopNow_, so later
// calls return at the first line. The status follows the shell's custom, 128 plus the signal
// number, so SIGINT (2) gives 130. Without a receivedSignal callback no signal is seen.
bool Desktop::StopRequested() {
  if (stopNow_) return true;
  const int signal = receivedSignal ? receivedSignal() : 0;
  if (signal == 0) return false;
  EndProgram(128 + signal, true);
  return true;
}

void Desktop::Command(const std::function<void()>& command) {
  // Accelerators sit on the root widget and can fire while a dialog is up, so the check belongs
  // here.
  if (ModalOpen() || endPending_) return;
  command();
  // Whatever the command showed, the focused window's title is drawn as active again.
  titleDrawnActive_ = false;
  RestoreFocus();
}

// The returned function keeps a pointer to this desktop and must not outlive it; the menu items,
// keys and status line that hold such functions are its members.
std::function<void()> Desktop::AsCommand(std::function<void()> command) {
  return [this, command = std::move(command)] { Command(command); };
}

FileWindow* Desktop::FocusedWindow() {
  for (FileWindow* window : windows_) {
    if (window->isShown() && window->viewer().hasFocus()) return window;
  }
  return nullptr;
}

// Gives the keyboard back to a file window when nothing else has a claim to it. It runs on idle
// passes as well as after commands, so it must do nothing when all is in order.
void Desktop::RestoreFocus() {
  NoteModal();
  if (ModalOpen() || windows_.empty()) return;
  // An open menu, or the menu bar selected by F10, keeps the keyboard.
  for (finalcut::FWidget* w = getFocusWidget(); w != nullptr; w = w->getParentWidget()) {
    if (dynamic_cast<finalcut::FMenuBar*>(w) != nullptr || dynamic_cast<finalcut::FMenu*>(w) != nullptr) return;
  }
  if (getOpenMenu() != nullptr || menubar_.hasSelectedItem()) return;
  FileWindow* focused = FocusedWindow();
  if (focused != nullptr && focused->isWindowActive()) {
    // Redraws the title once after something disturbed it; without the flag each idle pass would
    // draw the window again.
    if (!titleDrawnActive_) {
      focused->redraw();
      titleDrawnActive_ = true;
    }
    return;
  }
  FileWindow* target = nullptr;
  // After the focused window has closed, its successor comes first, then the window of the current
  // selection, and failing both the one opened last.
  if (closedFocused_) {
    target = windows_[nextAfterClose_ % windows_.size()];
  } else if (selection_.currentWindow != nullptr) {
    target = WindowOf(*selection_.currentWindow);
  }
  if (target == nullptr) target = windows_.back();
  closedFocused_ = false;
  Activate(*target);
}

FileWindow* Desktop::WindowOf(const ShownFile& shown) {
  for (FileWindow* window : windows_) {
    if (&window->viewer() == &shown) return window;
  }
  return nullptr;
}

FileWindow* Desktop::WindowNumbered(int number) {
  for (FileWindow* window : windows_) {
    if (window->number() == number) return window;
  }
  return nullptr;
}

ShownFile* Desktop::FindFileWindow(const std::string& path) {
  // One file, one window, whatever name it was opened by.
  const PathIdentity wanted = IdentityOf(path);
  for (FileWindow* window : windows_) {
    // Equal names settle it cheaply; only otherwise are the file identities compared.
    if (window->viewer().Path() == path || IdentityOf(window->viewer().Path()) == wanted) return &window->viewer();
  }
  return nullptr;
}

ShownFile* Desktop::OpenFileWindow(const std::string& path) {
  auto* window = new FileWindow(this, services_, numbers_.Take());
  window->setGeometry(FPoint{1, 1}, FSize{getDesktopWidth(), static_cast<std::size_t>(DesktopRows(*this))});
  // Loading comes before the window joins windows_ or gets onClosing, so a failed load can simply
  // delete it and return null, with nothing to forget.
  if (!window->viewer().Load(path)) {
    delete window;
    return nullptr;
  }
  window->Relayout();
  window->onClosing = [this](FileWindow& closing) { Forget(closing); };
  windows_.push_back(window);
  window->show();
  Activate(*window);
  return &window->viewer();
}

// With focus false the text is refreshed but the keyboard stays where it is. A file whose window
// has gone is ignored.
void Desktop::ReloadFileWindow(ShownFile& shown, bool focus) {
  FileWindow* window = WindowOf(shown);
  if (window == nullptr) return;
  window->viewer().Load(window->viewer().Path());
  window->viewer().redraw();
  if (focus) Activate(*window);
}

void Desktop::CloseFileWindow(ShownFile& shown) {
  if (FileWindow* window = WindowOf(shown)) window->close();
}

// Takes a closing window off the list without deleting it. A window no longer listed is ignored,
// so a repeated call does no harm.
void Desktop::Forget(FileWindow& window) {
  const auto at = std::find(windows_.begin(), windows_.end(), &window);
  if (at == windows_.end()) return;
  if (window.viewer().hasFocus() || window.isWindowActive()) {
    // The keyboard goes to the window after it (the first after the last).
    closedFocused_ = true;
    // The erase moves the next window into this position. Of three windows, closing the second
    // leaves 1, the former third; closing the third leaves 2, which the remainder by the new size
    // 2 turns into 0, the first.
    nextAfterClose_ = static_cast<std::size_t>(at - windows_.begin());
  }
  windows_.erase(at);
  if (!windows_.empty()) nextAfterClose_ %= windows_.size();
}

// Raises the window, makes it active and puts the focus in its viewer, then draws it, so that the
// title appears as active. Setting the flag spares RestoreFocus a second drawing.
void Desktop::Activate(FileWindow& window) {
  finalcut::FWindow::raiseWindow(&window);
  window.activateDialog();
  window.viewer().setFocus();
  window.viewer().TrackFocus();
  window.redraw();
  titleDrawnActive_ = true;
}

void Desktop::Arrange(const std::vector<CellRect>& cells) {
  // Rectangles go to the windows in opening order. They count cells from 0 and the library from 1,
  // hence the added 1 in both directions.
  for (std::size_t i = 0; i < cells.size() && i < windows_.size(); ++i) {
    const CellRect& cell = cells[i];
    windows_[i]->setGeometry(FPoint{1 + cell.x, 1 + cell.y},
                             FSize{static_cast<std::size_t>(cell.width), static_cast<std::size_t>(cell.height)});
  }
  finalcut::getFApplication()->redraw();
}

void Desktop::Tile() {
  const int count = static_cast<int>(windows_.size());
  // When no layout comes back, the windows stay as they are.
  if (auto cells = TileRects(count, DesktopWidth(*this), DesktopRows(*this), kMinTileWidth, kMinTileHeight)) Arrange(*cells);
}

void Desktop::Cascade() {
  const int count = static_cast<int>(windows_.size());
  if (auto cells = CascadeRects(count, DesktopWidth(*this), DesktopRows(*this))) Arrange(*cells);
}

void Desktop::Beep() { finalcut::FVTerm::getFOutput()->beep(); }

void Desktop::Open() {
  const std::string path = AskSourceFile(this, openHistory_);
  if (path.empty()) return;
  // A file already on the desktop is read again in its own window instead of getting a second one.
  if (ShownFile* shown = FindFileWindow(path)) {
    ReloadFileWindow(*shown, true);
  } else {
    OpenFileWindow(path);
  }
}

void Desktop::CloseFocused() {
  for (FileWindow* window : windows_) {
    if (window->isWindowActive()) {
      window->close();
      // Must leave at once: close makes Forget erase from windows_, which invalidates the loop's
      // iterator.
      return;
    }
  }
}

void Desktop::OpenMenuBar() {
  // Hands the menu bar an accelerator event directly, which selects it as its key would.
  finalcut::FAccelEvent event(finalcut::Event::Accelerator, getFocusWidget());
  menubar_.onAccel(&event);
  menubar_.redraw();
}

void Desktop::Exit() { EndProgram(0, false); }

void Desktop::ToggleRows() {
  // Heights below 43 go to 50 rows and all others to 25, so 25 becomes 50, and both 43 and 50
  // become 25.
  const std::size_t rows = getDesktopHeight() < 43 ? 50 : 25;
  setTerminalSize(FSize{getDesktopWidth(), rows});
}

CommandContext Desktop::Context() {
  // Built afresh for each command, so the guard is made from the settings in force at that moment.
  // The last callback only reads the flag and does not poll for signals.
  return CommandContext{engine_, *this, selection_, kTextModeStyle, MakeMeaningGuard(engine_.settings),
                        [this] { return stopNow_; }};
}

void Desktop::ReformatSource() {
  CommandContext context = Context();
  // The qualification is needed: the bare name would find this member function instead of the
  // command in namespace pastel.
  pastel::ReformatSource(context);
}

void Desktop::ReplaceOriginalFile() {
  CommandContext context = Context();
  pastel::ReplaceOriginalFile(context);
}

void Desktop::ResetToDefaults() { pastel::ResetToDefaults(engine_); }

void Desktop::AboutBox(int which) {
  AboutDialog box(this, AboutTexts()[static_cast<std::size_t>(which)]);
  box.exec();
}

void Desktop::onKeyPress(finalcut::FKeyEvent* event) {
  const auto key = static_cast<std::uint32_t>(event->key());
  const auto first = static_cast<std::uint32_t>(FKey::Meta_1);
  // Covers Alt-1 to Alt-9, relying on nine consecutive key codes: the code for Alt-3 is 2 above
  // the first and selects window number 3. The key is used up even when no window has that number.
  if (key >= first && key < first + 9) {
    if (ModalOpen()) return;
    if (FileWindow* window = WindowNumbered(static_cast<int>(key - first) + 1)) Activate(*window);
    event->accept();
    return;
  }
  FWidget::onKeyPress(event);
}

}  // namespace pastel::dosui
