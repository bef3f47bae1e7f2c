/*
 * Computes window rectangles for Tile and Cascade, offset to the area's corner; moving the windows
 * is left to the caller.
 */
#include "winui/arrange.h"

#include <algorithm>

namespace pastel::winui {

std::optional<std::vector<QRect>> TileColumnsFirst(int count, const QRect& area) {
  const auto cells = TileRects(count, area.width(), area.height(), kMinTileWidth, kMinTileHeight);
  if (!cells) return std::nullopt;
  std::vector<QRect> rects;
  for (const CellRect& cell : *cells) {
    rects.emplace_back(area.left() + cell.x, area.top() + cell.y, cell.width, cell.height);
  }
  return rects;
}

std::vector<QRect> CascadeRects(int count, const QRect& area, int step) {
  std::vector<QRect> rects;
  if (count <= 0) return rects;
  // Three windows at step 20 in 400 by 300 give shift 40 and size 360 by 260. With many windows
  // the size stops at half the area, and the last ones may overrun it.
  const int shift = step * (count - 1);
  const int width = std::max(area.width() - shift, area.width() / 2);
  const int height = std::max(area.height() - shift, area.height() / 2);
  for (int i = 0; i < count; ++i) {
    rects.emplace_back(area.left() + step * i, area.top() + step * i, width, height);
  }
  return rects;
}

}  // namespace pastel::winui
