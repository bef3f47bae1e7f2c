// Screen arithmetic of the text-mode interface that needs no screen: the smallest tile, the cascade,
// the word wrap of the message box, the shortened window titles and the window numbers.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "runctl/tiling.h"

namespace pastel::dosui {

// The smallest window that tiling still makes.
constexpr int kMinTileWidth = 16;
constexpr int kMinTileHeight = 5;

// Cells for n windows cascaded over the desktop: window k (0-based) starts k cells right of and
// below the first, and all reach the bottom-right corner. Nothing when the desktop is too small.
std::optional<std::vector<CellRect>> CascadeRects(int n, int width, int height);

// The lines of a message box text: a carriage return starts a new line, and lines are wrapped
// at blanks to at most width characters (a word longer than width is cut).
std::vector<std::wstring> WrapMessage(const std::wstring& text, int width);

// A window title that fits width characters: the text itself, or its end behind an ellipsis.
std::wstring FitTitle(const std::wstring& title, int width);

// A label that fits width characters: the text itself, or its start followed by an ellipsis.
std::wstring FitLabel(const std::wstring& label, int width);

// A message or a path (UTF-8 on this system) as wide characters; a byte that does not start a
// valid UTF-8 sequence is shown as its code page 437 character.
std::wstring DisplayText(const std::string& text);

// The memory indicator's text: the free bytes right-aligned in 9 columns; a figure too wide
// for them is shown in kilobytes ("K") or megabytes ("M").
std::wstring MemoryText(unsigned long long freeBytes);

// File window numbers: 1, 2, 3, ... in the order the windows are created, never reused.
class WindowNumbering {
 public:
  int Take() { return next_++; }

 private:
  int next_ = 1;
};

}  // namespace pastel::dosui
