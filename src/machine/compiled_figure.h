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

    // The drawing strokes alone, for the unclipped path.
    struct Run {
        PixelPoint from;  // relative to the pen
        std::int8_t dx;
        std::int8_t dy;
        std::int16_t colour;  // from_pen: the pen's colour as the figure starts
        std::int64_t count;
    };
    static constexpr std::int16_t from_pen = -1;

    // Figures larger than this are drawn stroke by stroke.
    static constexpr std::int64_t most_block_cells = 64 * 64;

    void make_blocks();
    FigureCost draw_blocks(Framebuffer& framebuffer, PenState& pen) const;

    std::vector<Step> steps_;
    std::vector<Run> runs_;
    // The figure's final picture, eight pixels side by side, relative to the pen:
    // the pixels it leaves are replaced, in a fixed colour or the pen's.
    std::vector<PixelBlock> blocks_;
    bool has_blocks_ = false;
    PixelBox blocks_box_;  // what the blocks cover
    std::int16_t end_colour_ = from_pen;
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
