#pragma once
#include <array>
#include <cstdint>
#include <vector>

namespace bkt {

// One output pixel's share of the source along one axis: the source pixels it
// covers (at most two when scaling up) and the first one's share of its area,
// out of 256.
struct AxisTap {
    int first = 0;
    int second = 0;
    int first_weight = 256;
};

// The output pixels of an axis of `output_px` covering a source axis of
// `source_px`, by area: an output pixel that lies inside one source pixel takes
// its colour; one that straddles an edge blends the two by how much of it each
// covers. Scaling up, every source pixel then covers the same area within one
// output pixel, and each edge blends exactly one output pixel.
std::vector<AxisTap> area_taps(int source_px, int output_px);

// Where the output changed, in output pixels.
struct OutputRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool empty() const { return width <= 0 || height <= 0; }
    bool operator==(const OutputRect&) const = default;
};

// The sharp scaling of an indexed-colour screen to a picture of any size, on
// the CPU: area weighting as above, which is what "nearest neighbour to a
// whole multiple, then linear" approximates. It remembers the last screen, so
// a new one only costs the output rows and columns that its changed pixels
// reach.
class SharpScaler {
  public:
    using Palette = std::array<std::uint32_t, 16>;  // colour number -> 0xAARRGGBB

    // Sets the sizes; the next update then draws everything.
    void resize(int source_width_px, int source_height_px, int output_width_px,
                int output_height_px);
    // The output rectangle that `pixels` (the source, row by row) changes
    // compared with the last update; empty when nothing changed. `redraw`
    // counts every pixel as changed.
    OutputRect changed_rect(const std::vector<std::uint8_t>& pixels, bool redraw) const;
    // Writes the output pixels of `rect` for `pixels` to `out` (the rectangle's
    // top left; rows `pitch_px` apart) and remembers `pixels` as the last screen.
    void draw(const std::vector<std::uint8_t>& pixels, const Palette& palette,
              const OutputRect& rect, std::uint32_t* out, int pitch_px);

    int output_width_px() const { return int(columns_.size()); }
    int output_height_px() const { return int(rows_.size()); }

  private:
    void scale_row(const std::vector<std::uint8_t>& pixels, const Palette& palette, int source_row,
                   const OutputRect& rect, std::uint32_t* out) const;

    int source_width_px_ = 0;
    int source_height_px_ = 0;
    std::vector<AxisTap> columns_;
    std::vector<AxisTap> rows_;
    std::vector<std::uint8_t> last_;                    // the last screen drawn, empty: none
    std::vector<std::uint32_t> upper_row_, lower_row_;  // scaled source rows, scratch
};

// Two 0xAARRGGBB colours mixed, `first_weight` of 256 parts the first; opaque.
inline std::uint32_t mix_colours(std::uint32_t first, std::uint32_t second, int first_weight) {
    const std::uint32_t w = std::uint32_t(first_weight);
    const std::uint32_t v = 256 - w;
    const std::uint32_t red_blue = (((first & 0xff00ffu) * w + (second & 0xff00ffu) * v) >> 8);
    const std::uint32_t green = (((first & 0x00ff00u) * w + (second & 0x00ff00u) * v) >> 8);
    return 0xff000000u | (red_blue & 0xff00ffu) | (green & 0x00ff00u);
}

}  // namespace bkt
