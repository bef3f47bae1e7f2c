// Where Tile and Cascade put the child windows, in the order the windows were opened.
#pragma once

#include <QRect>
#include <optional>
#include <vector>

#include "runctl/tiling.h"

namespace pastel::winui {

// The smallest tile worth making: below it, the windows stay where they are.
constexpr int kMinTileWidth = 120;
constexpr int kMinTileHeight = 80;

// The shared grid (runctl/tiling.h) in pixels over area: filled column by column, top to bottom,
// TileColumns(count) columns of equal width with count / columns windows each, the last
// (count mod columns) columns one window more. Nothing when the area is too small for that grid.
std::optional<std::vector<QRect>> TileColumnsFirst(int count, const QRect& area);

// Each window one step right of and below the one before it, all of one size, the last one
// reaching the bottom right corner.
std::vector<QRect> CascadeRects(int count, const QRect& area, int step);

}  // namespace pastel::winui
