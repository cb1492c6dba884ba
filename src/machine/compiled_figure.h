#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

#include "machine/figure_pen.h"
#include "machine/framebuffer.h"

namespace bkt {

// A figure string read once: its strokes as runs of pixels relative to the pen,
// the box around the pixels it draws, and what drawing it costs. Drawing it
// gives exactly the pixels, pen and cost of draw_figure_string on the same text.
class CompiledFigure {
  public:
    explicit CompiledFigure(std::string_view figure);

    FigureCost draw(Framebuffer& framebuffer, PenState& pen) const;

  private:
    // One command: a colour change, or a stroke that moves the pen and may draw.
    struct Step {
        enum class Kind : std::uint8_t { colour, stroke };
        Kind kind;
        bool draws;
        std::int8_t dx;  // per pixel
        std::int8_t dy;
        std::uint8_t colour;  // Kind::colour
        std::int64_t count;   // Kind::stroke: pixels moved
        PixelPoint from;      // Kind::stroke: start relative to the pen
    };

    FigureCost draw_on_screen(Framebuffer& framebuffer, PenState& pen) const;
    FigureCost draw_clipped(Framebuffer& framebuffer, PenState& pen) const;

    std::vector<Step> steps_;
    std::int64_t commands_ = 0;
    std::int64_t pixels_ = 0;  // written when the whole figure lies on the screen
    bool draws_ = false;
    // Around every drawn pixel, relative to the pen.
    std::int64_t left_ = 0, right_ = 0, top_ = 0, bottom_ = 0;
    PixelPoint end_{};  // where the pen ends, relative to where it starts
    // Every pen position stays near the start, so positions never reach the far
    // limit where they would be clamped and offsets would stop adding up.
    bool near_ = true;
};

}  // namespace bkt
