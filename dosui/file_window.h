// File windows: a framed, numbered window (FileWindow) showing one file read-only through its
// viewer (FileViewer), which holds the file's lines, scrolls them in both directions and keeps the
// commands' current file up to date.
#pragma once

#include <memory>
#include <string>

#include <final/final.h>

#include "engine/source/source_lines.h"
#include "runctl/commands.h"

namespace pastel {
class Interaction;
}

namespace pastel::dosui {

class FileWindow;

// What every file window shares with the desktop.
struct FileWindowServices {
  Interaction& interaction;    // for "Cannot open file ..."
  CurrentSelection& selection;  // currentFile and currentWindow
};

class FileViewer : public finalcut::FWidget, public ShownFile {
 public:
  FileViewer(FileWindow* window, FileWindowServices& services);
  ~FileViewer() override;

  // Reads path into new lines; false (and the message shown) when the file cannot be opened,
  // and the viewer then holds no lines.
  bool Load(const std::string& path);
  bool valid() const { return valid_; }

  const std::string& Path() const override { return path_; }
  const SourceLines& Lines() const override { return *lines_; }

  // Scroll position (0-based line and column of the top-left cell) and its limits.
  int topLine() const { return top_; }
  int leftColumn() const { return left_; }
  void ScrollTo(int column, int line);
  // Scroll limits from the lines held: the longest line and the line count.
  void SetLimits();

  // Sets currentFile and currentWindow when this viewer has the focus.
  void TrackFocus();

  void onKeyPress(finalcut::FKeyEvent* event) override;
  void onWheel(finalcut::FWheelEvent* event) override;
  void onMouseDown(finalcut::FMouseEvent* event) override;
  void onMouseMove(finalcut::FMouseEvent* event) override;
  void onMouseUp(finalcut::FMouseEvent* event) override;

 protected:
  bool event(finalcut::FEvent* event) override;
  void draw() override;
  void adjustSize() override;

 private:
  int TextWidth() const;
  int TextHeight() const;
  int MaxTop() const;
  int MaxLeft() const;
  void PlaceScrollbars();
  void OnVerticalBar(const finalcut::FWidget*);
  void OnHorizontalBar(const finalcut::FWidget*);
  // Hands a mouse event on to the window, in the window's cells; false without a window.
  bool ToWindow(finalcut::FMouseEvent* event, void (finalcut::FDialog::*handler)(finalcut::FMouseEvent*));

  FileWindowServices& services_;
  std::string path_;
  std::unique_ptr<SourceLines> lines_;
  bool valid_ = false;
  int top_ = 0;
  int left_ = 0;
  int limitX_ = 0;  // maxLength
  int limitY_ = 0;  // count
  bool resizing_ = false;  // a drag that began on the window's lower-right corner
  finalcut::FScrollbarPtr vbar_;
  finalcut::FScrollbarPtr hbar_;
};

class FileWindow : public finalcut::FDialog {
 public:
  FileWindow(finalcut::FWidget* desktop, FileWindowServices& services, int number);

  int number() const { return number_; }
  FileViewer& viewer() { return viewer_; }
  // The title shown: number and path, the path shortened to fit the frame.
  void UpdateTitle();

  // Lays the viewer over the frame and fits the title, after any change of size.
  void Relayout();
  void setSize(const finalcut::FSize& size, bool adjust = true) override;
  void setGeometry(const finalcut::FPoint& pos, const finalcut::FSize& size, bool adjust = true) override;

  // Called when the window is being closed (it is deleted by the framework afterwards).
  std::function<void(FileWindow&)> onClosing;

 protected:
  bool event(finalcut::FEvent* event) override;
  void adjustSize() override;
  void onClose(finalcut::FCloseEvent* event) override;

 private:
  finalcut::FSize AboveStatusLine(const finalcut::FPoint& pos, const finalcut::FSize& size) const;
  int number_;
  FileViewer viewer_;
};

}  // namespace pastel::dosui
