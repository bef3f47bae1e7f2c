#include "dosui/file_window.h"

#include <algorithm>
#include <limits>

#include "dosui/layout.h"
#include "runctl/cp437.h"
#include "services/interaction.h"

namespace pastel::dosui {

using finalcut::FKey;
using finalcut::FPoint;
using finalcut::FSize;

// lines_ starts as an empty object, not null, because Lines() and draw dereference it even before
// the first Load.
FileViewer::FileViewer(FileWindow* window, FileWindowServices& services)
    : FWidget{window}, services_(services), lines_(std::make_unique<SourceLines>()) {
  ignorePadding();
  finalcut::initScrollbar(vbar_, finalcut::Orientation::Vertical, this, &FileViewer::OnVerticalBar);
  finalcut::initScrollbar(hbar_, finalcut::Orientation::Horizontal, this, &FileViewer::OnHorizontalBar);
}

FileViewer::~FileViewer() {
  // The commands then see no selected file until another window handles an event with focus.
  services_.selection.currentFile.clear();
  // currentWindow would point at a destroyed viewer; with currentFile empty the commands never
  // use it, and clearing it keeps it from dangling.
  if (services_.selection.currentWindow == this) services_.selection.currentWindow = nullptr;
}

// path_ is set before reading and stays set on failure, so Path() then names the file that could
// not be opened.
bool FileViewer::Load(const std::string& path) {
  valid_ = true;
  path_ = path;
  lines_ = std::make_unique<SourceLines>();
  if (LoadSource(path_, *lines_) != 0) {
    // A second fresh object drops anything read before the failure.
    lines_ = std::make_unique<SourceLines>();
    services_.interaction.ShowMessage("Cannot open file " + path_ + ".",
                                      static_cast<std::uint16_t>(Error | mfOKButton), cmOK);
    valid_ = false;
  }
  // SetLimits ends by scrolling to the current position, so the old file's position has to be
  // reset first.
  top_ = 0;
  left_ = 0;
  SetLimits();
  return valid_;
}

// One cell on each side is not text: a viewer 80 wide shows 78 columns. The minimum of 1 keeps a
// page step from becoming zero or negative in a tiny window.
int FileViewer::TextWidth() const { return std::max(1, static_cast<int>(getWidth()) - 2); }
int FileViewer::TextHeight() const { return std::max(1, static_cast<int>(getHeight()) - 2); }
// 100 lines in 20 rows give 80, which puts the last line on the bottom row; a file that fits gives
// 0 and cannot scroll.
int FileViewer::MaxTop() const { return std::max(0, limitY_ - TextHeight()); }
int FileViewer::MaxLeft() const { return std::max(0, limitX_ - TextWidth()); }

void FileViewer::SetLimits() {
  // The longest line as drawn: a TAB reaches the next multiple of 8 columns.
  std::size_t widest = 0;
  for (std::int32_t i = 0; i < lines_->count(); ++i) widest = std::max(widest, Cp437DisplayWidth((*lines_)[i]));
  limitX_ = static_cast<int>(std::min<std::size_t>(widest, std::numeric_limits<int>::max()));
  limitY_ = lines_->count();
  PlaceScrollbars();
  ScrollTo(left_, top_);
}

// Callers pass unchecked targets such as top_ - 1 or left_ + wide, so the range is enforced here.
// MaxLeft and MaxTop are never negative, as std::clamp requires.
void FileViewer::ScrollTo(int column, int line) {
  left_ = std::clamp(column, 0, MaxLeft());
  top_ = std::clamp(line, 0, MaxTop());
  vbar_->setValue(top_);
  hbar_->setValue(left_);
  if (isShown()) {
    redraw();
    vbar_->drawBar();
    hbar_->drawBar();
  }
}

void FileViewer::PlaceScrollbars() {
  const auto width = getWidth();
  const auto height = getHeight();
  // The sizes are unsigned, so height - 2 would wrap to a huge length in a window smaller than
  // this.
  if (width < 3 || height < 3) return;
  vbar_->setGeometry(FPoint{static_cast<int>(width), 2}, FSize{1, height - 2});
  hbar_->setGeometry(FPoint{2, static_cast<int>(height)}, FSize{width - 2, 1});
  vbar_->setRange(0, MaxTop());
  vbar_->setPageSize(limitY_, TextHeight());
  hbar_->setRange(0, MaxLeft());
  hbar_->setPageSize(limitX_, TextWidth());
  vbar_->setValue(top_);
  hbar_->setValue(left_);
  if (isShown()) {
    vbar_->show();
    hbar_->show();
  }
}

// A taller viewer lowers MaxTop: with 100 lines, growing from 20 to 40 text rows moves a top line
// of 80 back to 60.
void FileViewer::adjustSize() {
  FWidget::adjustSize();
  PlaceScrollbars();
  ScrollTo(left_, top_);
}

void FileViewer::draw() {
  // Shown again after a reload: the bars follow the lines now held.
  if (!vbar_->isShown()) {
    vbar_->show();
    hbar_->show();
  }
  const auto& theme = getColorTheme();
  setColor(theme->dialog_fg, theme->dialog_bg);
  const int width = TextWidth();
  const std::wstring blank(static_cast<std::size_t>(width), L' ');
  for (int row = 0; row < TextHeight(); ++row) {
    // Each row starts as a full width of blanks, so short lines and rows past the end of the file
    // overwrite what was painted there before.
    std::wstring shown = blank;
    const int index = top_ + row;
    if (index < lines_->count()) {
      const std::wstring line = Cp437DisplayWide((*lines_)[index]);
      // Without this test the subtraction below would wrap for a line that ends left of the view.
      // With left_ at 10, a line of 15 characters shows its last 5.
      if (static_cast<int>(line.size()) > left_) {
        const std::size_t take = std::min(line.size() - static_cast<std::size_t>(left_), blank.size());
        shown.replace(0, take, line, static_cast<std::size_t>(left_), take);
      }
    }
    print() << FPoint{2, 2 + row} << finalcut::FString{shown};
  }
  vbar_->redraw();
  hbar_->redraw();
}

namespace {

// Where a scroll bar's action moves a position that shows page lines or columns at a time: a
// step, a page, or the bar's own value after a jump.
int ScrolledTo(const finalcut::FScrollbar& bar, int position, int page) {
  using Type = finalcut::FScrollbar::ScrollType;
  // The result may lie outside the file, for example -1 after a step back at the top; both callers
  // hand it to ScrollTo, which clamps it.
  switch (bar.getScrollType()) {
    case Type::Jump: return bar.getValue();
    case Type::StepBackward:
    case Type::WheelUp: return position - 1;
    case Type::StepForward:
    case Type::WheelDown: return position + 1;
    case Type::PageBackward: return position - page;
    case Type::PageForward: return position + page;
    default: return position;
  }
}

}  // namespace

void FileViewer::OnVerticalBar(const finalcut::FWidget*) { ScrollTo(left_, ScrolledTo(*vbar_, top_, TextHeight())); }

void FileViewer::OnHorizontalBar(const finalcut::FWidget*) {
  ScrollTo(ScrolledTo(*hbar_, left_, TextWidth()), top_);
}

void FileViewer::onKeyPress(finalcut::FKeyEvent* event) {
  const int page = TextHeight();
  const int wide = TextWidth();
  switch (event->key()) {
    case FKey::Up: ScrollTo(left_, top_ - 1); break;
    case FKey::Down: ScrollTo(left_, top_ + 1); break;
    case FKey::Page_up: ScrollTo(left_, top_ - page); break;
    case FKey::Page_down: ScrollTo(left_, top_ + page); break;
    case FKey::Ctrl_page_up: ScrollTo(left_, 0); break;
    case FKey::Ctrl_page_down: ScrollTo(left_, MaxTop()); break;
    case FKey::Left: ScrollTo(left_ - 1, top_); break;
    case FKey::Right: ScrollTo(left_ + 1, top_); break;
    case FKey::Ctrl_left: ScrollTo(left_ - wide, top_); break;
    case FKey::Ctrl_right: ScrollTo(left_ + wide, top_); break;
    case FKey::Home: ScrollTo(0, top_); break;
    case FKey::End: ScrollTo(MaxLeft(), top_); break;
    case FKey::Ctrl_home: ScrollTo(0, 0); break;
    case FKey::Ctrl_end: ScrollTo(0, MaxTop()); break;
    case FKey::Escape:
    case FKey::Escape_mintty:
      // Esc would close the window (a dialog's default); the viewer keeps it.
      break;
    default:
      // Leaving without accept() marks the key as not handled here, so it stays available to
      // others.
      return;
  }
  event->accept();
}

void FileViewer::onWheel(finalcut::FWheelEvent* event) {
  if (event->getWheel() == finalcut::MouseWheel::Up) ScrollTo(left_, top_ - 3);
  if (event->getWheel() == finalcut::MouseWheel::Down) ScrollTo(left_, top_ + 3);
}

bool FileViewer::ToWindow(finalcut::FMouseEvent* event, void (finalcut::FDialog::*handler)(finalcut::FMouseEvent*)) {
  auto* window = static_cast<finalcut::FDialog*>(finalcut::FWindow::getWindowWidget(this));
  if (window == nullptr) return false;
  // The viewer lies over the window's frame; the window's own cells are the viewer's shifted by
  // its place in the window.
  const FPoint at = event->getPos() + getPos() - FPoint{1, 1};
  finalcut::FMouseEvent forwarded(event->getType(), at, event->getTermPos(), event->getButton());
  (window->*handler)(&forwarded);
  return true;
}

void FileViewer::onMouseDown(finalcut::FMouseEvent* event) {
  // The lower-right corner of the frame belongs to the window: a drag there resizes it.
  if (event->getButton() == finalcut::MouseButton::Left && event->getX() == static_cast<int>(getWidth()) &&
      event->getY() == static_cast<int>(getHeight())) {
    resizing_ = ToWindow(event, &finalcut::FDialog::onMouseDown);
    if (resizing_) return;
  }
  if (event->getButton() != finalcut::MouseButton::Left) return;
  if (auto* window = finalcut::FWindow::getWindowWidget(this); window != nullptr && !window->isWindowActive()) {
    finalcut::FWindow::raiseWindow(window);
    static_cast<finalcut::FDialog*>(window)->activateDialog();
  }
  setFocus();
  TrackFocus();
}

void FileViewer::onMouseMove(finalcut::FMouseEvent* event) {
  if (resizing_) ToWindow(event, &finalcut::FDialog::onMouseMove);
}

void FileViewer::onMouseUp(finalcut::FMouseEvent* event) {
  if (!resizing_) return;
  resizing_ = false;
  ToWindow(event, &finalcut::FDialog::onMouseUp);
}

// Checking after the base class has handled the event catches a focus change whichever event
// brought it.
bool FileViewer::event(finalcut::FEvent* event) {
  const bool handled = FWidget::event(event);
  TrackFocus();
  return handled;
}

// Losing the focus changes nothing, so the last focused file stays current while a menu or dialog
// is in use.
void FileViewer::TrackFocus() {
  if (!hasFocus()) return;
  services_.selection.currentFile = path_;
  services_.selection.currentWindow = this;
}

FileWindow::FileWindow(finalcut::FWidget* desktop, FileWindowServices& services, int number)
    : FDialog{desktop}, number_(number), viewer_{this, services} {
  setResizeable();
  // Resizing by hand thus stops at the same smallest size that tiling uses.
  setMinimumSize(FSize{kMinTileWidth, kMinTileHeight});
  setShadow(false);
}

void FileWindow::UpdateTitle() {
  const std::wstring number = std::to_wstring(number_) + L" ";
  // The title row also holds the menu button on the left and the zoom button on the right.
  const int room = static_cast<int>(getWidth()) - 8 - static_cast<int>(number.size());
  setText(finalcut::FString{number + FitTitle(DisplayText(viewer_.Path()), room)});
}

void FileWindow::Relayout() {
  if (getHeight() < 3) return;
  // The viewer starts below the title row and covers the full width, so its bars lie on the
  // window's edge. A window of 20 rows gets a viewer of 19, with 17 rows of text.
  viewer_.setGeometry(FPoint{1, 2}, FSize{getWidth(), getHeight() - 1});
  UpdateTitle();
}

FSize FileWindow::AboveStatusLine(const FPoint& pos, const FSize& size) const {
  // The window's last row (its title row is row pos.y + 1 of the screen) stays above the status
  // line, also when the library zooms it over the whole screen.
  const int room = static_cast<int>(getDesktopHeight()) - 1 - pos.getY();
  if (room < static_cast<int>(kMinTileHeight) || static_cast<int>(size.getHeight()) <= room) return size;
  return FSize{size.getWidth(), static_cast<std::size_t>(room)};
}

void FileWindow::setSize(const FSize& size, bool adjust) {
  FDialog::setSize(AboveStatusLine(getPos(), size), adjust);
  Relayout();
}

void FileWindow::setGeometry(const FPoint& pos, const FSize& size, bool adjust) {
  FDialog::setGeometry(pos, AboveStatusLine(pos, size), adjust);
  Relayout();
}

void FileWindow::adjustSize() {
  FDialog::adjustSize();
  Relayout();
}

bool FileWindow::event(finalcut::FEvent* event) {
  const bool handled = FDialog::event(event);
  viewer_.TrackFocus();
  return handled;
}

void FileWindow::onClose(finalcut::FCloseEvent* event) {
  // The callback runs before the base class handles the close, while the window and its viewer can
  // still be used.
  if (onClosing) onClosing(*this);
  FDialog::onClose(event);
}

}  // namespace pastel::dosui
