/*
 * Draws a short message onto a caller's pixel buffer in place: the text is wrapped to cells, a
 * band just tall enough for it is blanked at the bottom, and glyph bits are set on top.
 */
#include "platform/notice_overlay.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "machine/font.h"
#include "platform/waiting_screen.h"

namespace bkt {

namespace {
constexpr std::uint8_t band_colour = 0;
constexpr std::uint8_t text_colour = 15;
}  // namespace

void lay_notice_over(std::span<std::uint8_t> pixels, ScreenMode mode, std::string_view text) {
    const ModeGeometry geometry = mode_geometry(mode);
    // The writes below index by the mode's geometry, so a buffer of another size is left
    // untouched.
    if (pixels.size() != std::size_t(geometry.width_px) * std::size_t(geometry.height_px)) return;
    const Font& font = geometry.cell_height_px == 16 ? font_8x16() : font_8x8();
    std::vector<std::string> lines =
        WaitingScreen::wrapped(text, std::size_t(geometry.columns - 2));
    // Keeps the first lines and drops the rest, so first_row cannot go negative.
    if (lines.size() > std::size_t(geometry.rows)) lines.resize(std::size_t(geometry.rows));
    const int first_row = geometry.rows - int(lines.size());
    // With 25 rows of 16 pixels and 3 lines, first_row is 22 and the band starts at pixel row 352.
    const std::size_t band_start = std::size_t(first_row) * std::size_t(geometry.cell_height_px) *
                                   std::size_t(geometry.width_px);
    std::fill(pixels.begin() + std::ptrdiff_t(band_start), pixels.end(), band_colour);
    for (std::size_t line = 0; line < lines.size(); ++line) {
        const int top_px = (first_row + int(line)) * geometry.cell_height_px;
        // A word longer than a line is cut at the screen's edge.
        const std::size_t shown = std::min(lines[line].size(), std::size_t(geometry.columns - 2));
        for (std::size_t column = 0; column < shown; ++column) {
            // Only printable ASCII has the same glyph in code page 437.
            const auto c = static_cast<unsigned char>(lines[line][column]);
            // Each byte is judged alone, so a two-byte UTF-8 character takes two question marks.
            const std::span<const std::uint8_t> rows = font.glyph(c >= 0x20 && c < 0x7f ? c : '?');
            const int left_px = int(column + 1) * geometry.cell_width_px;
            // Bit 0x80 is the leftmost pixel; clear bits keep the band's colour.
            for (int y = 0; y < geometry.cell_height_px; ++y)
                for (int x = 0; x < geometry.cell_width_px; ++x)
                    if (rows[std::size_t(y)] & (0x80 >> x))
                        pixels[std::size_t(top_px + y) * std::size_t(geometry.width_px) +
                               std::size_t(left_px + x)] = text_colour;
        }
    }
}

}  // namespace bkt
