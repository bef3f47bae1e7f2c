// Where Tile and Cascade put the child windows, in the order the windows were opened.
#pragma once

#include <QRect>
#include <optional>
#include <vector>

namespace pastel::winui {

// The smallest tile worth making: below it, the windows stay where they are.
constexpr int kMinTileWidth = 120;
constexpr int kMinTileHeight = 80;

// The number of columns for count tiled windows, as in the text interface: the integer square
// root, one more when that divides count where the root does not, and never fewer columns than
// rows (two windows side by side, three in three columns, four in a 2 by 2 grid).
int TileColumns(int count);

// The grid filled column by column, top to bottom: TileColumns(count) columns of equal width
// with count / columns windows each, the last (count mod columns) columns one window more.
// Nothing when the area is too small for that grid.
std::optional<std::vector<QRect>> TileColumnsFirst(int count, const QRect& area);

// Each window one step right of and below the one before it, all of one size, the last one
// reaching the bottom right corner.
std::vector<QRect> CascadeRects(int count, const QRect& area, int step);

}  // namespace pastel::winui
