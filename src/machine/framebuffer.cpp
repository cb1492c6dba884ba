// Indexed pixels and the clipped drawing primitives. Coordinates can be far off
// screen (a fighter's figure may be drawn from 1E+30); every primitive first
// narrows its work to the screen, so the cost of a call never depends on how
// far away its points lie.
#include "machine/framebuffer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>

namespace bkt {
namespace {

using Wide = __int128;

constexpr double far_pixel_limit_d = double(far_pixel_limit);

// Floor and ceiling of a / b for b > 0.
Wide floor_div(Wide a, Wide b) {
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}
Wide ceil_div(Wide a, Wide b) {
    return -floor_div(-a, b);
}

std::int64_t clamp_far(std::int64_t v) {
    return std::clamp(v, -far_pixel_limit, far_pixel_limit);
}

std::int64_t sign(std::int64_t v) {
    return (v > 0) - (v < 0);
}

// Narrows the steps [first, last] of a stroke to those whose coordinate
// start + step * i lies in [0, limit).
void keep_on_screen(std::int64_t start, std::int64_t step, std::int64_t limit, std::int64_t& first,
                    std::int64_t& last) {
    if (step == 0) {
        if (start < 0 || start >= limit) last = first - 1;
        return;
    }
    const std::int64_t low = step > 0 ? -start : start - (limit - 1);
    const std::int64_t high = step > 0 ? limit - 1 - start : start;
    first = std::max(first, low);
    last = std::min(last, high);
}

// For each glyph row byte, its eight pixels as bytes of 0xFF (lit) or 0, the
// leftmost pixel (bit 7) first in memory.
using RowMasks = std::array<std::uint64_t, 256>;
constexpr RowMasks make_row_masks() {
    RowMasks masks{};
    for (unsigned bits = 0; bits < 256; ++bits)
        for (unsigned column = 0; column < 8; ++column) {
            if (((bits >> (7 - column)) & 1) == 0) continue;
            const unsigned byte_in_word =
                std::endian::native == std::endian::little ? column : 7 - column;
            masks[bits] |= std::uint64_t(0xFF) << (8 * byte_in_word);
        }
    return masks;
}
constexpr RowMasks row_masks = make_row_masks();

}  // namespace

std::int64_t round_to_pixel_in_general(double coordinate) {
    if (std::isnan(coordinate)) return 0;
    const double c = std::clamp(coordinate, -far_pixel_limit_d, far_pixel_limit_d);
    std::int64_t below = std::int64_t(c);
    // Floor by truncation, all exact for |c| <= 2^40.
    if (double(below) > c) --below;
    const double fraction = c - double(below);
    if (fraction > 0.5 || (fraction == 0.5 && (below & 1) != 0)) ++below;
    return below;
}

Framebuffer::Framebuffer(int width_px, int height_px) {
    reset(width_px, height_px);
}

void Framebuffer::reset(int width_px, int height_px) {
    width_ = std::max(width_px, 0);
    height_ = std::max(height_px, 0);
    pixels_.assign(std::size_t(width_) * std::size_t(height_), 0);
    forget_all_kept_columns();
}

std::int64_t Framebuffer::fill(std::uint8_t colour) {
    forget_all_kept_columns();
    std::fill(pixels_.begin(), pixels_.end(), colour);
    return std::int64_t(pixels_.size());
}

std::int64_t Framebuffer::set_pixel(PixelPoint p, std::uint8_t colour) {
    if (!contains(p.x, p.y)) return 0;
    forget_kept_columns({p.x, p.y, p.x, p.y});
    pixels_[std::size_t(p.y) * std::size_t(width_) + std::size_t(p.x)] = colour;
    return 1;
}

// Bresenham's line walked along its major axis: at step i the minor coordinate
// has moved by round(i * minor / major), halves towards the start. The steps are
// first narrowed to those whose pixel lies on screen in both axes, and each pixel
// on them is computed directly, so huge coordinates cost nothing extra.
std::int64_t Framebuffer::line(PixelPoint from, PixelPoint to, std::uint8_t colour) {
    from = {clamp_far(from.x), clamp_far(from.y)};
    to = {clamp_far(to.x), clamp_far(to.y)};
    if (from.x == to.x || from.y == to.y || std::abs(to.x - from.x) == std::abs(to.y - from.y))
        return straight_line(from, to, colour);
    const bool x_major = std::abs(to.x - from.x) >= std::abs(to.y - from.y);

    // Work in (major, minor) coordinates; `limit` is the screen's size along each.
    const std::int64_t major0 = x_major ? from.x : from.y;
    const std::int64_t minor0 = x_major ? from.y : from.x;
    const std::int64_t major_delta = x_major ? to.x - from.x : to.y - from.y;
    const std::int64_t minor_delta = x_major ? to.y - from.y : to.x - from.x;
    const std::int64_t major_limit = x_major ? width_ : height_;
    const std::int64_t minor_limit = x_major ? height_ : width_;
    const std::int64_t major_step = major_delta < 0 ? -1 : 1;
    const std::int64_t minor_step = minor_delta < 0 ? -1 : 1;
    const Wide major_length = std::abs(major_delta);
    const Wide minor_length = std::abs(minor_delta);
    if (major_limit <= 0 || minor_limit <= 0) return 0;

    // Steps i in [first, last] whose major coordinate is on screen.
    Wide first = 0;
    Wide last = major_length;
    const auto keep_major_between = [&](Wide low, Wide high) {  // major0 + step*i in [low, high]
        const Wide a = major_step > 0 ? low - major0 : major0 - high;
        const Wide b = major_step > 0 ? high - major0 : major0 - low;
        first = std::max(first, a);
        last = std::min(last, b);
    };
    keep_major_between(0, major_limit - 1);

    // The minor offset q(i) = floor((2 i m + M - 1) / 2M) must lie in [q_low, q_high].
    const Wide q_low = minor_step > 0 ? -Wide(minor0) : Wide(minor0) - (minor_limit - 1);
    const Wide q_high = minor_step > 0 ? Wide(minor_limit - 1) - minor0 : Wide(minor0);
    const Wide two_major = 2 * major_length;
    if (minor_length == 0) {
        if (q_low > 0 || q_high < 0) return 0;
    } else {
        first = std::max(first, ceil_div(two_major * q_low - major_length + 1, 2 * minor_length));
        last = std::min(last, floor_div(two_major * (q_high + 1) - major_length, 2 * minor_length));
    }

    std::int64_t written = 0;
    if (first > last) return 0;
    // q(first) by one division, then step the remainder like Bresenham's error term.
    Wide q = 0;
    Wide remainder = 0;
    if (major_length != 0) {
        const Wide numerator = 2 * first * minor_length + major_length - 1;
        q = floor_div(numerator, two_major);
        remainder = numerator - q * two_major;
    }
    const std::int64_t rise = std::int64_t(2 * minor_length);
    const std::int64_t run = std::int64_t(two_major);
    std::int64_t error = std::int64_t(remainder);  // 0 <= error < run
    std::int64_t minor = minor0 + minor_step * std::int64_t(q);
    for (Wide i = first; i <= last; ++i) {
        const std::int64_t major = major0 + major_step * std::int64_t(i);
        written += x_major ? set_pixel({major, minor}, colour) : set_pixel({minor, major}, colour);
        error += rise;
        if (error >= run) {
            error -= run;
            minor += minor_step;
        }
    }
    return written;
}

// Horizontal, vertical and exactly diagonal lines, whose pixel at step i is the
// start plus i steps: Bresenham's line gives the same pixels. The steps are
// narrowed to the screen once; the pixels are then written without tests.
std::int64_t Framebuffer::straight_line(PixelPoint from, PixelPoint to, std::uint8_t colour) {
    const std::int64_t dx = sign(to.x - from.x);
    const std::int64_t dy = sign(to.y - from.y);
    std::int64_t first = 0;
    std::int64_t last = std::max(std::abs(to.x - from.x), std::abs(to.y - from.y));
    keep_on_screen(from.x, dx, width_, first, last);
    keep_on_screen(from.y, dy, height_, first, last);
    if (first > last) return 0;
    stroke_on_screen({from.x + dx * first, from.y + dy * first}, int(dx), int(dy), last - first,
                     colour);
    return last - first + 1;
}

std::int64_t Framebuffer::fill_column(std::int64_t x, std::int64_t top, std::int64_t bottom,
                                      std::uint8_t colour) {
    const std::int64_t rows = bottom - top + 1;
    for (const KeptColumn& kept : kept_columns_)
        if (kept.x == x && kept.top == top && kept.bottom == bottom && kept.colour == colour)
            return rows;
    forget_kept_columns({x, top, x, bottom});
    std::uint8_t* pixel = pixels_.data() + std::size_t(top) * std::size_t(width_) + std::size_t(x);
    for (std::int64_t y = top; y <= bottom; ++y, pixel += width_) *pixel = colour;
    if (rows >= kept_column_min_rows) {
        kept_columns_[next_kept_column_] = {x, top, bottom, colour};
        next_kept_column_ = (next_kept_column_ + 1) % kept_columns_.size();
    }
    return rows;
}

// One row span at a time; a box one pixel wide (a border line) as one column.
std::int64_t Framebuffer::filled_box(PixelPoint a, PixelPoint b, std::uint8_t colour) {
    const std::int64_t left = std::max<std::int64_t>(std::min(a.x, b.x), 0);
    const std::int64_t right = std::min<std::int64_t>(std::max(a.x, b.x), width_ - 1);
    const std::int64_t top = std::max<std::int64_t>(std::min(a.y, b.y), 0);
    const std::int64_t bottom = std::min<std::int64_t>(std::max(a.y, b.y), height_ - 1);
    if (left > right || top > bottom) return 0;
    const std::int64_t span = right - left + 1;
    if (span == 1) return fill_column(left, top, bottom, colour);
    forget_kept_columns({left, top, right, bottom});
    std::uint8_t* row = pixels_.data() + std::size_t(top) * std::size_t(width_) + std::size_t(left);
    for (std::int64_t y = top; y <= bottom; ++y, row += width_) {
        if (span >= long_span_px) {
            std::memset(row, colour, std::size_t(span));
        } else {
            for (std::int64_t x = 0; x < span; ++x) row[x] = colour;
        }
    }
    return span * (bottom - top + 1);
}

// Four edge strips that never overlap, so each pixel is counted once.
std::int64_t Framebuffer::box_outline(PixelPoint a, PixelPoint b, std::uint8_t colour) {
    const std::int64_t left = std::min(a.x, b.x);
    const std::int64_t right = std::max(a.x, b.x);
    const std::int64_t top = std::min(a.y, b.y);
    const std::int64_t bottom = std::max(a.y, b.y);
    std::int64_t written = filled_box({left, top}, {right, top}, colour);
    if (bottom == top) return written;
    written += filled_box({left, bottom}, {right, bottom}, colour);
    if (bottom - top < 2) return written;
    written += filled_box({left, top + 1}, {left, bottom - 1}, colour);
    if (right != left) written += filled_box({right, top + 1}, {right, bottom - 1}, colour);
    return written;
}

std::int64_t Framebuffer::circle_radius_1(PixelPoint centre, std::uint8_t colour) {
    const std::int64_t x = clamp_far(centre.x);
    const std::int64_t y = clamp_far(centre.y);
    return set_pixel({x - 1, y}, colour) + set_pixel({x + 1, y}, colour) +
           set_pixel({x, y - 1}, colour) + set_pixel({x, y + 1}, colour);
}

std::int64_t Framebuffer::scroll_up(int first_row_px, int last_row_px, int distance_px) {
    const int first = std::max(first_row_px, 0);
    const int last = std::min(last_row_px, height_ - 1);
    if (first > last || distance_px <= 0 || width_ <= 0) return 0;
    forget_kept_columns({0, first, width_ - 1, last});
    const int kept_rows = std::max(last - first + 1 - distance_px, 0);
    const std::size_t row_bytes = std::size_t(width_);
    if (kept_rows > 0)
        std::memmove(&pixels_[std::size_t(first) * row_bytes],
                     &pixels_[std::size_t(first + distance_px) * row_bytes],
                     std::size_t(kept_rows) * row_bytes);
    std::fill(pixels_.begin() + std::ptrdiff_t(std::size_t(first + kept_rows) * row_bytes),
              pixels_.begin() + std::ptrdiff_t(std::size_t(last + 1) * row_bytes), 0);
    return std::int64_t(kept_rows) * width_;
}

// A cell wholly on the screen is written a row of eight pixels at a time.
std::int64_t Framebuffer::paint_cell(int left_px, int top_px,
                                     std::span<const std::uint8_t> glyph_rows,
                                     std::uint8_t colour) {
    const auto rows = std::int64_t(glyph_rows.size());
    if (left_px >= 0 && top_px >= 0 && std::int64_t(left_px) + 8 <= width_ &&
        std::int64_t(top_px) + rows <= height_) {
        forget_kept_columns({left_px, top_px, left_px + 7, top_px + rows - 1});
        const std::uint64_t colour_bytes = std::uint64_t(colour) * 0x0101010101010101ULL;
        std::uint8_t* row =
            pixels_.data() + std::size_t(top_px) * std::size_t(width_) + std::size_t(left_px);
        for (const std::uint8_t bits : glyph_rows) {
            const std::uint64_t pixels = row_masks[bits] & colour_bytes;
            std::memcpy(row, &pixels, sizeof pixels);
            row += width_;
        }
        return rows * 8;
    }
    std::int64_t written = 0;
    for (std::size_t row = 0; row < glyph_rows.size(); ++row) {
        for (int column = 0; column < 8; ++column) {
            const bool lit = (glyph_rows[row] >> (7 - column)) & 1;
            written += set_pixel({left_px + column, top_px + std::int64_t(row)}, lit ? colour : 0);
        }
    }
    return written;
}

}  // namespace bkt
