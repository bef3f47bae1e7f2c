// The MDI child window that shows one file, read-only, in a fixed-pitch font, and its view with
// the scroller: a position in pixels moved by one character, one line or one client height, whose
// ranges are recomputed at every paint so that the position always lies within them. Only the
// visible lines are drawn, so a file of any length scrolls at once.
#pragma once

#include <QAbstractScrollArea>
#include <QMdiSubWindow>
#include <QPoint>
#include <QSize>
#include <array>
#include <memory>
#include <string>
#include <string_view>

#include "engine/source/source_lines.h"
#include "runctl/commands.h"

namespace pastel::winui {

class FileView : public QAbstractScrollArea {
  Q_OBJECT

 public:
  explicit FileView(QWidget* parent);

  // The lines to show (owned by the window); nullptr shows nothing.
  void SetLines(const SourceLines* lines);

  int CharWidth() const { return charWidth_; }
  int LineHeight() const { return lineHeight_; }
  // The scroll position (x, y) in pixels and the largest position on each axis.
  QPoint Position() const;
  QSize Range() const;
  // Sets the position, brought into range.
  void ScrollTo(QPoint position);
  // The lines the last paint drew: first and last index (last < first when none).
  int FirstPaintedLine() const { return firstPainted_; }
  int LastPaintedLine() const { return lastPainted_; }
  // Line index as drawn: code page 437 characters, tabs expanded.
  QString DisplayText(int index) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;

 private:
  // Steps, page and ranges from the font and the client area; the position into range.
  void UpdateScroller();
  void MoveBy(int dx, int dy);
  int LineCount() const;
  // How wide the font draws a line, in pixels (fractional advances summed).
  qreal LineWidth(std::string_view bytes) const;
  // The horizontal position that shows the end of the widest line shown.
  int EndOfShownLines() const;

  const SourceLines* lines_ = nullptr;
  std::array<qreal, 256> advance_{};  // of each byte's character
  int widestLine_ = 0;    // in pixels, as drawn
  int clientHeight_ = 0;  // of the last paint (or resize before the first one)
  int charWidth_ = 0;
  int lineHeight_ = 0;
  int ascent_ = 0;
  int firstPainted_ = 0;
  int lastPainted_ = -1;
};

// A file child: caption and path as opened, the lines it holds for Reformat, and its active flag,
// toggled by every activation and deactivation the frame reports.
class FileWindow : public QMdiSubWindow, public ShownFile {
  Q_OBJECT

 public:
  FileWindow(const std::string& path, CurrentSelection& selection);
  ~FileWindow() override;

  const std::string& Path() const override { return path_; }
  const SourceLines& Lines() const override { return *lines_; }

  // Reads the file again into a new store (a failure leaves no lines) and repaints.
  void Reload();
  // The frame's activation message: toggles active and with it currentFile and currentWindow.
  void Activation();
  bool IsActive() const { return active_; }
  FileView* View() const { return view_; }

 private:
  void Load();

  std::string path_;
  CurrentSelection& selection_;
  std::unique_ptr<SourceLines> lines_;
  FileView* view_;
  bool active_ = false;
};

}  // namespace pastel::winui
