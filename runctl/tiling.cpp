/*
 * Picks a column count near the square root of the window count, then cuts the desktop into
 * columns and each column into its own rows.
 */
#include "runctl/tiling.h"

namespace pastel {

namespace {

int IntegerSquareRoot(int n) {
  int root = 0;
  while ((root + 1) * (root + 1) <= n) ++root;
  return root;
}

}  // namespace

int TileColumns(int n) {
  if (n <= 0) return 0;
  int columns = IntegerSquareRoot(n);
  if (n % columns != 0 && n % (columns + 1) == 0) ++columns;
  // Eight windows have root 2, which would stack 4 rows, so they get 4 columns of 2.
  if (columns < n / columns) columns = n / columns;
  return columns;
}

std::optional<std::vector<CellRect>> TileRects(int n, int width, int height, int minWidth, int minHeight) {
  if (n <= 0) return std::vector<CellRect>{};
  const int columns = TileColumns(n);
  const int rows = n / columns;
  const int fuller = n % columns;  // the last columns that hold rows + 1 windows
  const int mostRows = fuller > 0 ? rows + 1 : rows;
  // Rounded-down quotients are the smallest sizes the edges below can produce, so this one test
  // covers every cell.
  if (width / columns < minWidth || height / mostRows < minHeight) return std::nullopt;

  std::vector<CellRect> cells;
  for (int column = 0; column < columns; ++column) {
    const int inColumn = column >= columns - fuller ? rows + 1 : rows;
    // Neighbours compute their shared edge alike, so rounding leaves no gap: width 80 in 3 columns
    // gives edges 0, 26, 53, 80.
    const int left = column * width / columns;
    const int right = (column + 1) * width / columns;
    for (int row = 0; row < inColumn; ++row) {
      const int top = row * height / inColumn;
      const int bottom = (row + 1) * height / inColumn;
      cells.push_back({left, top, right - left, bottom - top});
    }
  }
  return cells;
}

}  // namespace pastel
