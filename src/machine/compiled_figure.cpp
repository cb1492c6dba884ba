// Figure strings compiled once and drawn from their strokes: a figure whose box
// lies on the screen is drawn with no clipping at all; the rare figure reaching
// past an edge replays its strokes through the clipped line.
#include "machine/compiled_figure.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "machine/figure_reader.h"

namespace bkt {
namespace {

// Offsets beyond this (much less than the far limit) send a figure down the
// clipped path, where positions are clamped exactly as the reader clamps them.
constexpr std::int64_t near_limit = std::int64_t(1) << 30;

std::int64_t clamp_far(std::int64_t v) {
    return std::clamp(v, -far_pixel_limit, far_pixel_limit);
}

}  // namespace

CompiledFigure::CompiledFigure(std::string_view figure) {
    FigureReader reader(figure);
    bool move_only = false;
    PixelPoint at{};
    while (const std::optional<char> letter = reader.next_letter()) {
        if (*letter == 'B') {
            move_only = true;
            ++commands_;
        } else if (*letter == 'C') {
            steps_.push_back(
                {Step::Kind::colour, false, 0, 0, std::uint8_t(reader.count() & 15), 0, {}});
            end_colour_ = steps_.back().colour;
            ++commands_;
        } else if (const std::optional<PenStep> d = pen_step_of(*letter)) {
            const std::int64_t n = reader.count();
            const Step stroke{
                Step::Kind::stroke, !move_only, std::int8_t(d->dx), std::int8_t(d->dy), 0, n, at};
            steps_.push_back(stroke);
            const PixelPoint end{at.x + d->dx * n, at.y + d->dy * n};
            if (stroke.draws) {
                runs_.push_back({at, stroke.dx, stroke.dy, end_colour_, n});
                pixels_ += n + 1;
                const std::int64_t low_x = std::min(at.x, end.x), high_x = std::max(at.x, end.x);
                const std::int64_t low_y = std::min(at.y, end.y), high_y = std::max(at.y, end.y);
                left_ = draws_ ? std::min(left_, low_x) : low_x;
                right_ = draws_ ? std::max(right_, high_x) : high_x;
                top_ = draws_ ? std::min(top_, low_y) : low_y;
                bottom_ = draws_ ? std::max(bottom_, high_y) : high_y;
                draws_ = true;
            }
            at = end;
            near_ = near_ && std::max(std::abs(at.x), std::abs(at.y)) <= near_limit;
            if (!near_) at = {clamp_far(at.x), clamp_far(at.y)};  // only keeps sums in range
            move_only = false;
            ++commands_;
        }
    }
    end_ = at;
    make_blocks();
}

// The figure's final picture, as a painter would leave it: the last stroke over
// a pixel decides its colour. The cost still counts every stroke's pixels.
void CompiledFigure::make_blocks() {
    const std::int64_t width = right_ - left_ + 1;
    const std::int64_t height = bottom_ - top_ + 1;
    if (!near_ || !draws_ || width * height > most_block_cells) return;
    constexpr std::int16_t untouched = -2;
    std::vector<std::int16_t> cells(std::size_t(width * height), untouched);
    for (const Run& run : runs_)
        for (std::int64_t i = 0; i <= run.count; ++i) {
            const std::int64_t x = run.from.x + run.dx * i - left_;
            const std::int64_t y = run.from.y + run.dy * i - top_;
            cells[std::size_t(y * width + x)] = run.colour;
        }
    // Blocks side by side, never overlapping: an 8-byte read of pixels that an
    // earlier store only partly wrote would wait for that store.
    for (std::int64_t y = 0; y < height; ++y) {
        for (std::int64_t start = 0; start < width; start += 8) {
            std::uint8_t keep[8], fixed[8], pen[8];
            bool any = false;
            for (std::int64_t k = 0; k < 8; ++k) {
                const std::int64_t x = start + k;
                const std::int16_t cell = x < width ? cells[std::size_t(y * width + x)] : untouched;
                keep[k] = cell == untouched ? 0xFF : 0;
                fixed[k] = cell >= 0 ? std::uint8_t(cell) : 0;
                pen[k] = cell == from_pen ? 0xFF : 0;
                any = any || cell != untouched;
            }
            if (!any) continue;
            PixelBlock block{{left_ + start, top_ + y}, 0, 0, 0};
            std::memcpy(&block.keep_mask, keep, 8);
            std::memcpy(&block.fixed_bytes, fixed, 8);
            std::memcpy(&block.colour_mask, pen, 8);
            blocks_.push_back(block);
        }
    }
    has_blocks_ = true;
    blocks_box_ = {left_, top_, left_ + (width + 7) / 8 * 8 - 1, bottom_};
}

FigureCost CompiledFigure::draw(Framebuffer& framebuffer, PenState& pen) const {
    const PixelPoint p = pen.position;
    const bool on_screen = near_ && std::max(std::abs(p.x), std::abs(p.y)) <= near_limit &&
                           (!draws_ || (framebuffer.contains(p.x + left_, p.y + top_) &&
                                        framebuffer.contains(p.x + right_, p.y + bottom_)));
    if (!on_screen) return draw_clipped(framebuffer, pen);
    if (has_blocks_ && framebuffer.contains(p.x + blocks_box_.right, p.y + top_))
        return draw_blocks(framebuffer, pen);
    return draw_on_screen(framebuffer, pen);
}

FigureCost CompiledFigure::draw_blocks(Framebuffer& framebuffer, PenState& pen) const {
    const PixelPoint p = pen.position;
    framebuffer.merge_blocks(p, blocks_, pen.colour, blocks_box_);
    pen.position = {p.x + end_.x, p.y + end_.y};
    if (end_colour_ != from_pen) pen.colour = std::uint8_t(end_colour_);
    return {commands_, pixels_};
}

FigureCost CompiledFigure::draw_on_screen(Framebuffer& framebuffer, PenState& pen) const {
    const PixelPoint p = pen.position;
    for (const Run& run : runs_) {
        const std::uint8_t colour = run.colour == from_pen ? pen.colour : std::uint8_t(run.colour);
        framebuffer.stroke_on_screen({p.x + run.from.x, p.y + run.from.y}, run.dx, run.dy,
                                     run.count, colour);
    }
    pen.position = {p.x + end_.x, p.y + end_.y};
    if (end_colour_ != from_pen) pen.colour = std::uint8_t(end_colour_);
    return {commands_, pixels_};
}

FigureCost CompiledFigure::draw_clipped(Framebuffer& framebuffer, PenState& pen) const {
    FigureCost cost{commands_, 0};
    for (const Step& step : steps_) {
        if (step.kind == Step::Kind::colour) {
            pen.colour = step.colour;
            continue;
        }
        const PixelPoint end{clamp_far(pen.position.x + step.dx * step.count),
                             clamp_far(pen.position.y + step.dy * step.count)};
        if (step.draws) cost.pixels += framebuffer.line(pen.position, end, pen.colour);
        pen.position = end;
    }
    return cost;
}

}  // namespace bkt
