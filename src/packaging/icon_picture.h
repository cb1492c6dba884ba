#pragma once
#include "machine/framebuffer.h"

namespace bkt {

// The icon's picture is drawn on a grid of this many pixels a side, so every
// usual icon size is a whole multiple of it.
inline constexpr int icon_grid_px = 16;

// The desktop icon: fighter 1 as the battle draws it from its figure string, in
// the game's colours on the battle's black, centred on the grid, each grid pixel
// grown to a square block. `size_px` must be a positive multiple of icon_grid_px.
Framebuffer icon_picture(int size_px);

}  // namespace bkt
