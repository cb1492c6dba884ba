// The figure-string pen: a tiny command language of straight strokes from the
// pen's position, used for every picture the game draws.
#include "machine/figure_pen.h"
#include "machine/ascii.h"

#include <algorithm>
#include <array>
#include <optional>

namespace bkt {
namespace {

using ascii::is_digit;
using ascii::upper;

struct Direction {
    char letter;
    int dx;
    int dy;
};

// U D L R, then the diagonals E (up-right), F (down-right), G (down-left), H (up-left).
constexpr std::array<Direction, 8> directions = {{
    {'U', 0, -1},
    {'D', 0, 1},
    {'L', -1, 0},
    {'R', 1, 0},
    {'E', 1, -1},
    {'F', 1, 1},
    {'G', -1, 1},
    {'H', -1, -1},
}};

std::optional<Direction> direction_of(char letter) {
    for (const Direction& d : directions)
        if (d.letter == letter) return d;
    return std::nullopt;
}

// Reads the command letters and counts of a figure string, blanks skipped.
class FigureReader {
  public:
    explicit FigureReader(std::string_view text) : text_(text) {}

    std::optional<char> next_letter() {
        skip_blanks();
        if (at_ == text_.size()) return std::nullopt;
        return upper(text_[at_++]);
    }

    // The decimal count after a command, 1 when there is none. Counts beyond any
    // screen saturate: the stroke is clipped anyway.
    std::int64_t count() {
        skip_blanks();
        if (at_ == text_.size() || !is_digit(text_[at_])) return 1;
        std::int64_t value = 0;
        while (at_ < text_.size() && is_digit(text_[at_])) {
            value = std::min(value * 10 + (text_[at_] - '0'), far_pixel_limit);
            ++at_;
        }
        return value;
    }

  private:
    void skip_blanks() {
        while (at_ < text_.size() && text_[at_] == ' ') ++at_;
    }

    std::string_view text_;
    std::size_t at_ = 0;
};

std::int64_t clamp_far(std::int64_t v) {
    return std::clamp(v, -far_pixel_limit, far_pixel_limit);
}

}  // namespace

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
        } else if (const std::optional<Direction> d = direction_of(*letter)) {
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
