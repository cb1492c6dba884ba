#pragma once
#include <cstdint>
#include <string_view>

#include "machine/framebuffer.h"

namespace bkt {

// The state a figure string draws with.
struct PenState {
    PixelPoint position{};
    std::uint8_t colour = 15;
};

struct FigureCost {
    std::int64_t commands = 0;
    std::int64_t pixels = 0;
};

// Draws a figure string: U D L R E F G H with counts (1 when missing), B (next
// move only moves the pen), C n (colour); either case; blanks skipped. Lines
// include both ends and the pen stays on the end. Unknown characters are
// skipped; huge counts are clipped like any line.
FigureCost draw_figure_string(Framebuffer& framebuffer, PenState& pen, std::string_view figure);

}  // namespace bkt
