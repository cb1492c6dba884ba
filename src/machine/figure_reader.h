#pragma once
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>

#include "machine/ascii.h"
#include "machine/framebuffer.h"

namespace bkt {

// Reads the command letters and counts of a figure string, blanks skipped.
class FigureReader {
  public:
    explicit FigureReader(std::string_view text) : text_(text) {}

    std::optional<char> next_letter() {
        skip_blanks();
        if (at_ == text_.size()) return std::nullopt;
        return ascii::upper(text_[at_++]);
    }

    // The decimal count after a command, 1 when there is none. Counts beyond any
    // screen saturate: the stroke is clipped anyway.
    std::int64_t count() {
        skip_blanks();
        if (at_ == text_.size() || !ascii::is_digit(text_[at_])) return 1;
        std::int64_t value = 0;
        while (at_ < text_.size() && ascii::is_digit(text_[at_])) {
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

// The pen's step for a stroke letter: U D L R, then the diagonals E (up-right),
// F (down-right), G (down-left), H (up-left). Nothing for other letters.
struct PenStep {
    int dx;
    int dy;
};
std::optional<PenStep> pen_step_of(char letter);

}  // namespace bkt
