/*
 * Finds which rows of a picture changed and converts rows of palette indices to RGBA bytes.
 * changed_rows compares two pictures of one byte a pixel and gives a RowBand, which fill_rgba_rows
 * can take to convert just those rows into a buffer the caller keeps from picture to picture.
 */
#include "platform/web/rgba_picture.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "machine/palette.h"

namespace bkt {

namespace {

// Eight pixels at a time: the WebAssembly C library compares memory a byte at
// a time, and this runs once a display frame.
bool same_pixels(const std::uint8_t* a, const std::uint8_t* b, std::size_t count) {
    std::size_t at = 0;
    // memcpy reads the words without needing the rows to be aligned. A width of 20 takes two words
    // here and leaves four pixels to the loop below.
    for (; at + sizeof(std::uint64_t) <= count; at += sizeof(std::uint64_t)) {
        std::uint64_t word_a;
        std::uint64_t word_b;
        std::memcpy(&word_a, a + at, sizeof word_a);
        std::memcpy(&word_b, b + at, sizeof word_b);
        if (word_a != word_b) return false;
    }
    for (; at < count; ++at)
        if (a[at] != b[at]) return false;
    return true;
}

}  // namespace

RowBand changed_rows(std::span<const std::uint8_t> before, std::span<const std::uint8_t> after,
                     int width_px) {
    // Pictures of different sizes also give an empty band, so the caller must notice a change of
    // size itself.
    if (width_px <= 0 || before.size() != after.size()) return {};
    const std::size_t width = std::size_t(width_px);
    const int rows = int(after.size() / width);
    const auto row_differs = [&](int row) {
        const std::size_t at = std::size_t(row) * width;
        return !same_pixels(before.data() + at, after.data() + at, width);
    };
    int first = 0;
    while (first < rows && !row_differs(first)) ++first;
    if (first == rows) return {};
    // This needs no lower bound: row `first` is known to differ, so the loop stops there at the
    // latest. If only rows 3 and 7 differ, the band is {3, 8}, with the equal rows between them
    // included.
    int end = rows;
    while (!row_differs(end - 1)) --end;
    return {first, end};
}

void fill_rgba_picture(const Framebuffer& framebuffer, std::vector<std::uint8_t>& rgba) {
    fill_rgba_rows(framebuffer, {0, framebuffer.height()}, rgba);
}

void fill_rgba_rows(const Framebuffer& framebuffer, RowBand band, std::vector<std::uint8_t>& rgba) {
    constexpr std::uint8_t opaque = 255;
    const auto pixels = framebuffer.pixels();
    // While the size stays the same this changes nothing, which is how the rows outside the band
    // keep their earlier contents.
    rgba.resize(pixels.size() * 4);
    band.first_row = std::max(band.first_row, 0);
    band.end_row = std::min(band.end_row, framebuffer.height());
    if (band.empty()) return;
    const std::size_t width = std::size_t(framebuffer.width());
    const std::size_t first = std::size_t(band.first_row) * width;
    const std::size_t end = std::size_t(band.end_row) * width;
    // At a width of 320, row 2 starts at pixel 640 and therefore at byte 2560.
    std::uint8_t* out = rgba.data() + first * 4;
    for (std::size_t at = first; at < end; ++at) {
        // The mask keeps the index within 0 to 15, whatever the upper bits hold.
        const Rgb& rgb = default_palette[pixels[at] & 0x0f];
        out[0] = rgb.r;
        out[1] = rgb.g;
        out[2] = rgb.b;
        out[3] = opaque;
        out += 4;
    }
}

}  // namespace bkt
