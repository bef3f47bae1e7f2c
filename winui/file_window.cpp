/*
 * Shows the lines of a source file in a scrolling fixed-pitch view and keeps the shared selection
 * in step with the active window. Scroll positions are in pixels; painting rounds the vertical one
 * down to a whole line. FileWindow owns the loaded lines and FileView only borrows them, so the
 * view has to let go of the old lines before they are replaced.
 */
#include "winui/file_window.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QIcon>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>

#include "runctl/cp437.h"

namespace pastel::winui {

FileView::FileView(QWidget* parent) : QAbstractScrollArea(parent) {
  setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setFocusPolicy(Qt::StrongFocus);
  const QFontMetrics metrics(font());
  // A fixed-pitch font: every character is as wide as the widest.
  charWidth_ = std::max(1, metrics.horizontalAdvance(QLatin1Char('W')));
  // paintEvent divides by the line height, so it must never be 0. The metrics are taken once, and
  // a later change of font would need them taken again.
  lineHeight_ = std::max(1, metrics.height());
  ascent_ = metrics.ascent();
}

// lines is not copied and must stay alive until the next SetLines; nullptr shows an empty view.
// The widest line is counted in characters as displayed, not in stored bytes.
void FileView::SetLines(const SourceLines* lines) {
  lines_ = lines;
  widestLine_ = 0;
  for (int i = 0; i < LineCount(); ++i) {
    widestLine_ = std::max(widestLine_, static_cast<int>(Cp437DisplayLine((*lines_)[i]).size()));
  }
  UpdateScroller();
  viewport()->update();
}

int FileView::LineCount() const { return lines_ == nullptr ? 0 : lines_->count(); }

QPoint FileView::Position() const { return {horizontalScrollBar()->value(), verticalScrollBar()->value()}; }

QSize FileView::Range() const { return {horizontalScrollBar()->maximum(), verticalScrollBar()->maximum()}; }

// index must be from 0 to LineCount() - 1; there is no check for missing lines here.
QString FileView::DisplayText(int index) const {
  const std::u32string text = Cp437DisplayLine((*lines_)[index]);
  return QString::fromUcs4(text.data(), static_cast<qsizetype>(text.size()));
}

void FileView::UpdateScroller() {
  const QSize client = viewport()->size();
  clientHeight_ = client.height();
  const int horizontal = std::max(0, widestLine_ * charWidth_ - client.width());
  const int vertical = std::max(0, (LineCount() + 1) * lineHeight_ - client.height());
  // QScrollBar keeps its value within the range it is given: the position comes back into range.
  horizontalScrollBar()->setRange(0, horizontal);
  horizontalScrollBar()->setSingleStep(charWidth_);
  horizontalScrollBar()->setPageStep(std::max(1, client.width()));
  verticalScrollBar()->setRange(0, vertical);
  verticalScrollBar()->setSingleStep(lineHeight_);
  verticalScrollBar()->setPageStep(std::max(1, client.height()));
}

void FileView::paintEvent(QPaintEvent*) {
  // This comes before the position is read, so that the position is within the current range and
  // clientHeight_ is up to date.
  UpdateScroller();
  const QPoint position = Position();
  // The view moves in whole lines: the first line shown starts at the top of the client area.
  firstPainted_ = position.y() / lineHeight_;
  // The sum reaches one row past the full ones, so a partly visible line at the bottom is drawn
  // too. Without lines the result is -1 and the loop does not run.
  lastPainted_ = std::min(firstPainted_ + clientHeight_ / lineHeight_, LineCount() - 1);
  QPainter painter(viewport());
  painter.setFont(font());
  painter.setPen(palette().color(QPalette::Text));
  for (int i = firstPainted_; i <= lastPainted_; ++i) {
    // drawText takes the baseline, hence the ascent added to the top of the row.
    painter.drawText(-position.x(), (i - firstPainted_) * lineHeight_ + ascent_, DisplayText(i));
  }
}

void FileView::MoveBy(int dx, int dy) {
  // setValue() keeps the value within the range, so moves past either end need no check.
  horizontalScrollBar()->setValue(horizontalScrollBar()->value() + dx);
  verticalScrollBar()->setValue(verticalScrollBar()->value() + dy);
  viewport()->update();
}

void FileView::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Up: MoveBy(0, -lineHeight_); break;
    case Qt::Key_Down: MoveBy(0, lineHeight_); break;
    case Qt::Key_Left: MoveBy(-charWidth_, 0); break;
    case Qt::Key_Right: MoveBy(charWidth_, 0); break;
    case Qt::Key_PageUp: MoveBy(0, -clientHeight_); break;
    case Qt::Key_PageDown: MoveBy(0, clientHeight_); break;
    // An ignored key is passed on to the parent widget.
    default: event->ignore(); return;
  }
  event->accept();
}

void FileView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  UpdateScroller();
}

// Everything is redrawn rather than shifted by the scroll distance, because the lines move in
// whole rows while the scroll bar moves in pixels.
void FileView::scrollContentsBy(int, int) { viewport()->update(); }

FileWindow::FileWindow(const std::string& path, CurrentSelection& selection)
    : path_(path), selection_(selection), view_(new FileView(this)) {
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QString::fromStdString(path_));
  setWindowIcon(QIcon(":/winui/INDENT.png"));
  setWidget(view_);
  Load();
}

FileWindow::~FileWindow() {
  // Another window may be the current one by now, and its selection must survive.
  if (selection_.currentWindow == this) selection_ = CurrentSelection{};
}

void FileWindow::Load() {
  auto lines = std::make_unique<SourceLines>();
  // A file that cannot be read is shown with no lines; nothing is reported.
  if (LoadSource(path_, *lines) != 0) *lines = SourceLines{};
  // The assignment below frees the old lines, so the view must drop its pointer first.
  view_->SetLines(nullptr);
  lines_ = std::move(lines);
  view_->SetLines(lines_.get());
}

void FileWindow::Reload() {
  Load();
  view_->viewport()->repaint();
}

// Each call flips the state, so it must come exactly once for every gain and every loss of
// activation.
void FileWindow::Activation() {
  active_ = !active_;
  if (active_) {
    selection_.currentWindow = this;
    selection_.currentFile = path_;
    view_->setFocus();
  } else {
    // This clears the selection whoever set it, so when windows change, the old one has to be
    // deactivated before the new one is activated.
    selection_ = CurrentSelection{};
  }
}

}  // namespace pastel::winui
