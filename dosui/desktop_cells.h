// Where windows stand on the text screen: the desktop is the screen between the menu bar (row 1)
// and the status line (the last row), and FINAL CUT draws a dialog's title in a row of its own
// above its frame.
#pragma once

#include <final/final.h>

#include <algorithm>

namespace pastel::dosui {

// A dialog is this many rows higher than its framed box.
constexpr int kTitleRows = 1;
// The desktop's first screen row (1-based).
constexpr int kDesktopTopRow = 2;

inline int DesktopWidth(const finalcut::FWidget& w) { return static_cast<int>(w.getDesktopWidth()); }
// The rows between the menu bar and the status line.
inline int DesktopRows(const finalcut::FWidget& w) { return static_cast<int>(w.getDesktopHeight()) - 2; }

// The top-left corner of a window of width x height centred on the desktop, in the coordinates of
// a top-level window (1, 1 is the desktop's first cell); a window larger than the desktop starts
// at its corner.
inline finalcut::FPoint CentredOnDesktop(const finalcut::FWidget& w, int width, int height) {
  return finalcut::FPoint{1 + std::max(0, (DesktopWidth(w) - width) / 2), 1 + std::max(0, (DesktopRows(w) - height) / 2)};
}

}  // namespace pastel::dosui
