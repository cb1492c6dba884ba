#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

namespace bkt {

// A pixel position after rounding. Coordinates may lie far off screen; every
// primitive clips before it loops, so no loop ever runs over off-screen pixels.
struct PixelPoint {
    std::int64_t x = 0;
    std::int64_t y = 0;
};

// Pixel coordinates are held within +-far_pixel_limit: far enough to be off any
// screen, near enough that the line arithmetic never overflows.
inline constexpr std::int64_t far_pixel_limit = std::int64_t(1) << 40;

// Rounds a real coordinate to the nearest pixel, halves to even, and clamps it to
// a range that keeps all pixel arithmetic exact (1E+30 becomes a far-off pixel).
std::int64_t round_to_pixel(double coordinate);

// Indexed-colour pixels (colour numbers 0 to 15). Every drawing call returns the
// number of pixels it wrote, which the machine charges to the virtual clock.
class Framebuffer {
  public:
    Framebuffer() = default;
    Framebuffer(int width_px, int height_px);

    void reset(int width_px, int height_px);  // new size, all pixels 0

    int width() const { return width_; }
    int height() const { return height_; }
    std::span<const std::uint8_t> pixels() const { return pixels_; }
    std::uint8_t at(int x, int y) const { return pixels_[std::size_t(y) * width_ + x]; }
    bool contains(std::int64_t x, std::int64_t y) const {
        return x >= 0 && y >= 0 && x < width_ && y < height_;
    }

    std::int64_t fill(std::uint8_t colour);
    std::int64_t set_pixel(PixelPoint p, std::uint8_t colour);
    // Straight line, both ends included.
    std::int64_t line(PixelPoint from, PixelPoint to, std::uint8_t colour);
    std::int64_t box_outline(PixelPoint a, PixelPoint b, std::uint8_t colour);
    std::int64_t filled_box(PixelPoint a, PixelPoint b, std::uint8_t colour);
    // `count` + 1 pixels from `from` in steps of (dx, dy), each -1, 0 or 1. Every
    // one of them must lie on the screen: nothing is clipped or counted.
    void stroke_on_screen(PixelPoint from, int dx, int dy, std::int64_t count,
                          std::uint8_t colour) {
        std::uint8_t* start =
            pixels_.data() + std::size_t(from.y) * std::size_t(width_) + std::size_t(from.x);
        if (dy == 0 && count >= long_span_px) {
            std::memset(dx < 0 ? start - count : start, colour, std::size_t(count) + 1);
            return;
        }
        const std::ptrdiff_t stride = std::ptrdiff_t(dy) * width_ + dx;
        for (std::int64_t i = 0; i <= count; ++i) start[i * stride] = colour;
    }
    // Eight pixels from `left` (all on the screen): those whose byte in
    // `keep_mask` is 0 take their byte of `bytes`, the others stay.
    void merge_8_pixels(PixelPoint left, std::uint64_t keep_mask, std::uint64_t bytes) {
        std::uint8_t* start =
            pixels_.data() + std::size_t(left.y) * std::size_t(width_) + std::size_t(left.x);
        std::uint64_t pixels;
        std::memcpy(&pixels, start, sizeof pixels);
        const std::uint64_t merged = (pixels & keep_mask) | bytes;
        // Figures are mostly redrawn over themselves: storing only a change
        // leaves the cache line clean.
        if (merged != pixels) std::memcpy(start, &merged, sizeof merged);
    }
    // The four pixels left, right, above and below the centre.
    std::int64_t circle_radius_1(PixelPoint centre, std::uint8_t colour);

    // Moves pixel rows [first_row_px + distance_px, last_row_px] up by distance_px
    // and fills the freed rows at the bottom with colour 0. Returns pixels moved.
    std::int64_t scroll_up(int first_row_px, int last_row_px, int distance_px);

    // Writes one 8-pixel-wide cell: glyph rows (bit 7 = leftmost pixel) in
    // `colour`, the rest 0. Returns pixels written.
    std::int64_t paint_cell(int left_px, int top_px, std::span<const std::uint8_t> glyph_rows,
                            std::uint8_t colour);

  private:
    // Shorter runs are written a pixel at a time: cheaper than a call to memset.
    static constexpr std::int64_t long_span_px = 16;

    std::int64_t straight_line(PixelPoint from, PixelPoint to, std::uint8_t colour);

    int width_ = 0;
    int height_ = 0;
    std::vector<std::uint8_t> pixels_;
};

}  // namespace bkt
