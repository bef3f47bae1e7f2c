#include "winui/arrange.h"

#include <algorithm>

namespace pastel::winui {

namespace {

int IntegerSquareRoot(int n) {
  int root = 0;
  while ((root + 1) * (root + 1) <= n) ++root;
  return root;
}

// Edge k of parts equal slices of length, counted from start.
int Edge(int start, int length, int k, int parts) { return start + length * k / parts; }

}  // namespace

int TileColumns(int count) {
  if (count <= 0) return 0;
  int columns = IntegerSquareRoot(count);
  if (count % columns != 0 && count % (columns + 1) == 0) ++columns;
  return std::max(columns, count / columns);
}

std::optional<std::vector<QRect>> TileColumnsFirst(int count, const QRect& area) {
  std::vector<QRect> rects;
  if (count <= 0) return rects;
  const int columns = TileColumns(count);
  const int rows = count / columns;
  const int fuller = count % columns;  // the last columns, which hold rows + 1 windows
  const int mostRows = fuller > 0 ? rows + 1 : rows;
  if (area.width() / columns < kMinTileWidth || area.height() / mostRows < kMinTileHeight) return std::nullopt;
  for (int column = 0; column < columns; ++column) {
    const int inColumn = column >= columns - fuller ? rows + 1 : rows;
    const int left = Edge(area.left(), area.width(), column, columns);
    const int right = Edge(area.left(), area.width(), column + 1, columns);
    for (int row = 0; row < inColumn; ++row) {
      const int top = Edge(area.top(), area.height(), row, inColumn);
      const int bottom = Edge(area.top(), area.height(), row + 1, inColumn);
      rects.emplace_back(left, top, right - left, bottom - top);
    }
  }
  return rects;
}

std::vector<QRect> CascadeRects(int count, const QRect& area, int step) {
  std::vector<QRect> rects;
  if (count <= 0) return rects;
  const int shift = step * (count - 1);
  const int width = std::max(area.width() - shift, area.width() / 2);
  const int height = std::max(area.height() - shift, area.height() / 2);
  for (int i = 0; i < count; ++i) {
    rects.emplace_back(area.left() + step * i, area.top() + step * i, width, height);
  }
  return rects;
}

}  // namespace pastel::winui
