/*
 * Scales a screen of colour numbers to output pixels by area weighting, one axis at a time. resize
 * builds a table of taps for each axis, changed_rect compares a screen with the one kept from the
 * last draw, and draw fills the resulting rectangle by blending columns into two scratch rows and
 * then those rows into the output. changed_rect has to come before draw for the same screen, since
 * draw replaces the kept one.
 */
#include "platform/sdl/sharp_scaler.h"

#include <algorithm>

namespace bkt {

std::vector<AxisTap> area_taps(int source_px, int output_px) {
    std::vector<AxisTap> taps(std::size_t(std::max(output_px, 0)));
    if (source_px <= 0) return taps;
    // In units of 1/output_px of a source pixel: output pixel o covers
    // [o * source_px, (o + 1) * source_px), source pixel i covers
    // [i * output_px, (i + 1) * output_px).
    const std::int64_t s = source_px;
    const std::int64_t o_px = output_px;
    for (std::int64_t o = 0; o < o_px; ++o) {
        // For 2 source and 3 output pixels, output pixel 1 covers [2, 4) and source pixel 0 covers
        // [0, 3). The tap is then 0 and 1, with a first share of 1 out of 2 and a weight of 128.
        const std::int64_t start = o * s;
        const std::int64_t end = start + s;
        const std::int64_t first = std::min(start / o_px, s - 1);
        // end is exclusive; without the - 1 an output pixel that stops exactly on a source edge
        // would reach into the next source pixel.
        const std::int64_t last = std::min((end - 1) / o_px, s - 1);
        AxisTap& tap = taps[std::size_t(o)];
        tap.first = int(first);
        tap.second = int(std::min(first + 1, last));
        if (last == first) continue;  // inside one source pixel
        // Scaling down an output pixel may cover more than two: the first and
        // the rest are blended as if the rest were the second.
        const std::int64_t first_share = (first + 1) * o_px - start;
        // Adding s / 2 rounds to the nearest weight. A share can round up to 256 (639 of 640
        // does), and the pixel is then drawn in the first colour alone.
        tap.first_weight = int((first_share * 256 + s / 2) / s);
    }
    return taps;
}

void SharpScaler::resize(int source_width_px, int source_height_px, int output_width_px,
                         int output_height_px) {
    source_width_px_ = source_width_px;
    source_height_px_ = source_height_px;
    columns_ = area_taps(source_width_px, output_width_px);
    rows_ = area_taps(source_height_px, output_height_px);
    upper_row_.assign(columns_.size(), 0);
    lower_row_.assign(columns_.size(), 0);
    // With no kept screen the sizes differ, so changed_rect returns the whole output for the next
    // screen.
    last_.clear();
}

OutputRect SharpScaler::changed_rect(const std::vector<std::uint8_t>& pixels, bool redraw) const {
    const OutputRect everything{0, 0, output_width_px(), output_height_px()};
    const std::size_t width = std::size_t(source_width_px_);
    if (redraw || last_.size() != pixels.size() || width == 0) return everything;
    int top = source_height_px_, bottom = -1, left = source_width_px_, right = -1;
    for (int y = 0; y < source_height_px_; ++y) {
        const std::uint8_t* now = pixels.data() + std::size_t(y) * width;
        const std::uint8_t* before = last_.data() + std::size_t(y) * width;
        if (std::equal(now, now + width, before)) continue;
        top = std::min(top, y);
        bottom = y;
        // The row is known to differ, so both scans stop at a differing pixel without a bounds
        // check.
        int x = 0;
        while (now[x] == before[x]) ++x;
        left = std::min(left, x);
        x = int(width) - 1;
        while (now[x] == before[x]) --x;
        right = std::max(right, x);
    }
    if (bottom < 0) return {};
    // The output pixels whose taps reach the changed source pixels.
    auto reach = [](const std::vector<AxisTap>& taps, int low, int high, int& from, int& to) {
        from = int(taps.size());
        to = -1;
        for (int o = 0; o < int(taps.size()); ++o) {
            const AxisTap& t = taps[std::size_t(o)];
            // Skips taps that lie wholly before or after the changed range low to high, both ends
            // included.
            if (t.second < low || t.first > high) continue;
            from = std::min(from, o);
            to = o;
        }
    };
    int x0 = 0, x1 = -1, y0 = 0, y1 = -1;
    reach(columns_, left, right, x0, x1);
    reach(rows_, top, bottom, y0, y1);
    // Scaling down, a changed pixel may be in no tap: from 8 source pixels to 2, output pixel 0
    // covers 0 to 3 but reads only 0 and 1.
    if (x1 < x0 || y1 < y0) return {};
    return {x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

void SharpScaler::scale_row(const std::vector<std::uint8_t>& pixels, const Palette& palette,
                            int source_row, const OutputRect& rect, std::uint32_t* out) const {
    const std::uint8_t* row =
        pixels.data() + std::size_t(source_row) * std::size_t(source_width_px_);
    for (int x = 0; x < rect.width; ++x) {
        // Taps are looked up by output column, while out starts at the rectangle's left edge, so
        // the scratch rows are relative to rect.
        const AxisTap& t = columns_[std::size_t(rect.x + x)];
        const std::uint32_t first = palette[row[t.first] & 0x0f];
        out[x] = t.first_weight == 256
                     ? first
                     : mix_colours(first, palette[row[t.second] & 0x0f], t.first_weight);
    }
}

void SharpScaler::draw(const std::vector<std::uint8_t>& pixels, const Palette& palette,
                       const OutputRect& rect, std::uint32_t* out, int pitch_px) {
    if (pixels.size() != std::size_t(source_width_px_) * std::size_t(source_height_px_)) return;
    // Neighbouring output rows often need the same source rows, so these avoid scaling them again;
    // -1 matches no source row.
    int upper_source = -1, lower_source = -1;  // which source rows the scratch rows hold
    for (int y = 0; y < rect.height; ++y) {
        const AxisTap& t = rows_[std::size_t(rect.y + y)];
        if (upper_source != t.first) {
            // One source row further down, the old lower row becomes the upper one, and swapping
            // the vectors copies no pixels. Scaling 2 rows to 3 calls scale_row for output rows 0
            // and 1 and only swaps for row 2.
            if (lower_source == t.first) {
                std::swap(upper_row_, lower_row_);
                std::swap(upper_source, lower_source);
            } else {
                scale_row(pixels, palette, t.first, rect, upper_row_.data());
                upper_source = t.first;
            }
        }
        std::uint32_t* target = out + std::ptrdiff_t(y) * pitch_px;
        if (t.first_weight == 256) {
            std::copy(upper_row_.begin(), upper_row_.begin() + rect.width, target);
            continue;
        }
        if (lower_source != t.second) {
            scale_row(pixels, palette, t.second, rect, lower_row_.data());
            lower_source = t.second;
        }
        for (int x = 0; x < rect.width; ++x)
            target[x] =
                mix_colours(upper_row_[std::size_t(x)], lower_row_[std::size_t(x)], t.first_weight);
    }
    // The whole screen is kept even if rect covers only part of the output, so a change outside
    // rect would not be noticed next time.
    last_ = pixels;
}

}  // namespace bkt
