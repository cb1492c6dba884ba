#pragma once
#include <algorithm>
#include <array>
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

// A rectangle of pixels, edges included.
struct PixelBox {
    std::int64_t left = 0;
    std::int64_t top = 0;
    std::int64_t right = 0;
    std::int64_t bottom = 0;
};

// Eight pixels side by side: those whose byte in `keep_mask` is 0 take their
// byte of `fixed_bytes`, or the drawing colour where `colour_mask` has 0xFF.
struct PixelBlock {
    PixelPoint left;
    std::uint64_t keep_mask = 0;
    std::uint64_t fixed_bytes = 0;
    std::uint64_t colour_mask = 0;
};

// Pixel coordinates are held within +-far_pixel_limit: far enough to be off any
// screen, near enough that the line arithmetic never overflows.
inline constexpr std::int64_t far_pixel_limit = std::int64_t(1) << 40;

// Rounds a real coordinate to the nearest pixel, halves to even, and clamps it to
// a range that keeps all pixel arithmetic exact (1E+30 becomes a far-off pixel).
std::int64_t round_to_pixel_in_general(double coordinate);
inline std::int64_t round_to_pixel(double coordinate) {
    // Nearly every coordinate is a whole number near the screen.
    if (coordinate >= -0x1p30 && coordinate <= 0x1p30) {
        const auto whole = std::int64_t(coordinate);
        if (double(whole) == coordinate) return whole;
    }
    return round_to_pixel_in_general(coordinate);
}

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
        const PixelPoint to{from.x + dx * count, from.y + dy * count};
        forget_kept_columns({std::min(from.x, to.x), std::min(from.y, to.y), std::max(from.x, to.x),
                             std::max(from.y, to.y)});
        std::uint8_t* start =
            pixels_.data() + std::size_t(from.y) * std::size_t(width_) + std::size_t(from.x);
        if (dy == 0 && count >= long_span_px) {
            std::memset(dx < 0 ? start - count : start, colour, std::size_t(count) + 1);
            return;
        }
        const std::ptrdiff_t stride = std::ptrdiff_t(dy) * width_ + dx;
        for (std::int64_t i = 0; i <= count; ++i) start[i * stride] = colour;
    }
    // Writes blocks placed relative to `origin`, all on the screen and all within
    // `covered` (relative to the origin too).
    void merge_blocks(PixelPoint origin, std::span<const PixelBlock> blocks, std::uint8_t colour,
                      const PixelBox& covered) {
        forget_kept_columns({origin.x + covered.left, origin.y + covered.top,
                             origin.x + covered.right, origin.y + covered.bottom});
        const std::uint64_t colour_bytes = std::uint64_t(colour) * 0x0101010101010101ULL;
        for (const PixelBlock& block : blocks) {
            std::uint8_t* start = pixels_.data() +
                                  std::size_t(origin.y + block.left.y) * std::size_t(width_) +
                                  std::size_t(origin.x + block.left.x);
            std::uint64_t pixels;
            std::memcpy(&pixels, start, sizeof pixels);
            const std::uint64_t merged =
                (pixels & block.keep_mask) | block.fixed_bytes | (block.colour_mask & colour_bytes);
            // Figures are mostly redrawn over themselves: storing only a change
            // leaves the cache line clean.
            if (merged != pixels) std::memcpy(start, &merged, sizeof merged);
        }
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

    // Columns at least this tall, filled in one colour, are remembered until any
    // other write reaches them; filling one again then changes nothing and is
    // skipped (the battle redraws its two border columns every pass, and each of
    // their pixels is a cache line of its own).
    static constexpr std::int64_t kept_column_min_rows = 16;
    struct KeptColumn {
        std::int64_t x = -1;  // -1: none
        std::int64_t top = 0;
        std::int64_t bottom = -1;
        std::uint8_t colour = 0;
    };
    void forget_kept_columns(const PixelBox& written) {
        for (KeptColumn& kept : kept_columns_)
            if (kept.x >= written.left && kept.x <= written.right && kept.bottom >= written.top &&
                kept.top <= written.bottom)
                kept.x = -1;
    }
    void forget_all_kept_columns() {
        for (KeptColumn& kept : kept_columns_) kept.x = -1;
    }
    std::int64_t fill_column(std::int64_t x, std::int64_t top, std::int64_t bottom,
                             std::uint8_t colour);

    std::int64_t straight_line(PixelPoint from, PixelPoint to, std::uint8_t colour);

    int width_ = 0;
    int height_ = 0;
    std::vector<std::uint8_t> pixels_;
    std::array<KeptColumn, 2> kept_columns_{};
    std::size_t next_kept_column_ = 0;
};

}  // namespace bkt
