// The figure-string pen: a tiny command language of straight strokes from the
// pen's position, used for every picture the game draws. This reader draws as it
// reads; the machine draws compiled figures (compiled_figure.h), which must do
// exactly the same.
#include "machine/figure_pen.h"

#include <algorithm>
#include <array>
#include <optional>

#include "machine/figure_reader.h"

namespace bkt {
namespace {

struct Direction {
    char letter;
    PenStep step;
};

constexpr std::array<Direction, 8> directions = {{
    {'U', {0, -1}},
    {'D', {0, 1}},
    {'L', {-1, 0}},
    {'R', {1, 0}},
    {'E', {1, -1}},
    {'F', {1, 1}},
    {'G', {-1, 1}},
    {'H', {-1, -1}},
}};

std::int64_t clamp_far(std::int64_t v) {
    return std::clamp(v, -far_pixel_limit, far_pixel_limit);
}

}  // namespace

std::optional<PenStep> pen_step_of(char letter) {
    for (const Direction& d : directions)
        if (d.letter == letter) return d.step;
    return std::nullopt;
}

FigureCost draw_figure_string(Framebuffer& framebuffer, PenState& pen, std::string_view figure) {
    FigureCost cost;
    FigureReader reader(figure);
    bool move_only = false;
    while (const std::optional<char> letter = reader.next_letter()) {
        if (*letter == 'B') {
            move_only = true;
            ++cost.commands;
        } else if (*letter == 'C') {
            pen.colour = std::uint8_t(reader.count() & 15);
            ++cost.commands;
        } else if (const std::optional<PenStep> d = pen_step_of(*letter)) {
            const std::int64_t n = reader.count();
            const PixelPoint end{clamp_far(pen.position.x + d->dx * n),
                                 clamp_far(pen.position.y + d->dy * n)};
            if (!move_only) cost.pixels += framebuffer.line(pen.position, end, pen.colour);
            pen.position = end;
            move_only = false;
            ++cost.commands;
        }
    }
    return cost;
}

}  // namespace bkt
