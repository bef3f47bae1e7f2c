// Where Tile and Cascade put the child windows, in the order the windows were opened.
#pragma once

#include <QRect>
#include <vector>

namespace pastel::winui {

// A grid filled column by column: as many columns as the whole square root of count rounded up,
// each of the same width; the first columns hold one window fewer when the grid is not full, so
// that two windows stand side by side and three put the first in a full-height left column.
std::vector<QRect> TileColumnsFirst(int count, const QRect& area);

// Each window one step right of and below the one before it, all of one size, the last one
// reaching the bottom right corner.
std::vector<QRect> CascadeRects(int count, const QRect& area, int step);

}  // namespace pastel::winui
