// The tiling grid both interfaces arrange their file windows by, in cells or in pixels: columns
// first, so that the two programs place the same windows alike.
#pragma once

#include <optional>
#include <vector>

namespace pastel {

// A rectangle on the desktop, 0-based from its top-left corner (cells or pixels).
struct CellRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool operator==(const CellRect&) const = default;
};

// The columns of the tiling grid for n windows: the integer square root of n, one more when
// that divides n and the root does not, and never fewer columns than rows.
int TileColumns(int n);

// Rectangles for n windows tiled columns first over a desktop of width x height, in the order of
// the windows: column by column, top to bottom. There are TileColumns(n) columns of n / columns
// windows each; when n is not a multiple of the columns, the last (n mod columns) columns hold
// one window more. Nothing when a window of that grid would be smaller than minWidth x
// minHeight.
std::optional<std::vector<CellRect>> TileRects(int n, int width, int height, int minWidth, int minHeight);

}  // namespace pastel
