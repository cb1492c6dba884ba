// Figure strings compiled once and drawn from their strokes: a figure whose box
// lies on the screen is drawn with no clipping at all; the rare figure reaching
// past an edge replays its strokes through the clipped line.
#include "machine/compiled_figure.h"

#include <algorithm>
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
            ++commands_;
        } else if (const std::optional<PenStep> d = pen_step_of(*letter)) {
            const std::int64_t n = reader.count();
            const Step stroke{
                Step::Kind::stroke, !move_only, std::int8_t(d->dx), std::int8_t(d->dy), 0, n, at};
            steps_.push_back(stroke);
            const PixelPoint end{at.x + d->dx * n, at.y + d->dy * n};
            if (stroke.draws) {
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
}

FigureCost CompiledFigure::draw(Framebuffer& framebuffer, PenState& pen) const {
    const PixelPoint p = pen.position;
    const bool on_screen = near_ && std::max(std::abs(p.x), std::abs(p.y)) <= near_limit &&
                           (!draws_ || (framebuffer.contains(p.x + left_, p.y + top_) &&
                                        framebuffer.contains(p.x + right_, p.y + bottom_)));
    return on_screen ? draw_on_screen(framebuffer, pen) : draw_clipped(framebuffer, pen);
}

FigureCost CompiledFigure::draw_on_screen(Framebuffer& framebuffer, PenState& pen) const {
    const PixelPoint p = pen.position;
    std::uint8_t colour = pen.colour;
    for (const Step& step : steps_) {
        if (step.kind == Step::Kind::colour) {
            colour = step.colour;
        } else if (step.draws) {
            framebuffer.stroke_on_screen({p.x + step.from.x, p.y + step.from.y}, step.dx, step.dy,
                                         step.count, colour);
        }
    }
    pen.position = {p.x + end_.x, p.y + end_.y};
    pen.colour = colour;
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
