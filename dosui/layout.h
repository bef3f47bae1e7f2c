// Screen arithmetic of the text-mode interface that needs no screen: the tiling grid, the cascade,
// the word wrap of the message box, the shortened window titles and the window numbers.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace pastel::dosui {

// A rectangle of cells on the desktop, 0-based from its top-left cell.
struct CellRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool operator==(const CellRect&) const = default;
};

// The smallest window that tiling still makes.
constexpr int kMinTileWidth = 16;
constexpr int kMinTileHeight = 5;

// The columns of the tiling grid for n windows: the integer square root of n, one more when
// that divides n and the root does not, and never fewer columns than rows.
int TileColumns(int n);

// Cells for n windows tiled columns first over a desktop of width x height, in the order of the
// windows: column by column, top to bottom. There are TileColumns(n) columns of n / columns
// windows each; when n is not a multiple of the columns, the last (n mod columns) columns hold
// one window more. Nothing when a window of that grid would be smaller than minWidth x
// minHeight. The windowed interface tiles by the same grid, in pixels.
std::optional<std::vector<CellRect>> TileRects(int n, int width, int height, int minWidth = kMinTileWidth,
                                               int minHeight = kMinTileHeight);

// Cells for n windows cascaded over the desktop: window k (0-based) starts k cells right of and
// below the first, and all reach the bottom-right corner. Nothing when the desktop is too small.
std::optional<std::vector<CellRect>> CascadeRects(int n, int width, int height);

// The lines of a message box text: a carriage return starts a new line, and lines are wrapped
// at blanks to at most width characters (a word longer than width is cut).
std::vector<std::wstring> WrapMessage(const std::wstring& text, int width);

// A window title that fits width characters: the text itself, or its end behind an ellipsis.
std::wstring FitTitle(const std::wstring& title, int width);

// A message or a path (UTF-8 on this system) as wide characters; a byte that does not start a
// valid UTF-8 sequence is shown as its code page 437 character.
std::wstring DisplayText(const std::string& text);

// What was typed into a field, as the bytes of the preferences: each character back to the code
// page 437 byte that shows it, the printable byte where two look alike (byte 0 is drawn as a
// blank too, and a typed blank is a blank); a character the code page lacks becomes '?'.
std::string TypedBytes(const std::wstring& text);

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
