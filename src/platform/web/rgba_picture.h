#pragma once
#include <cstdint>
#include <span>
#include <vector>

#include "machine/framebuffer.h"

namespace bkt {

// Rows [first_row, end_row) of a picture.
struct RowBand {
    int first_row = 0;
    int end_row = 0;
    bool empty() const { return end_row <= first_row; }
    int row_count() const { return end_row - first_row; }
};

// The band from the first to the last row where two pictures of the same size
// differ; empty when they are equal. Most pictures change only a few rows, so
// the page redraws only those.
RowBand changed_rows(std::span<const std::uint8_t> before, std::span<const std::uint8_t> after,
                     int width_px);

// The screen as a canvas takes it: 4 bytes a pixel (red, green, blue, opaque
// alpha) in the default palette, rows top to bottom.
void fill_rgba_picture(const Framebuffer& framebuffer, std::vector<std::uint8_t>& rgba);

// The same for the rows of `band` only; `rgba` is sized for the whole screen
// and its other rows keep what they held.
void fill_rgba_rows(const Framebuffer& framebuffer, RowBand band, std::vector<std::uint8_t>& rgba);

}  // namespace bkt
