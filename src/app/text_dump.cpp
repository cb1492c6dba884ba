// Reads the screen back as text: each cell's pixels are matched against the
// font's glyphs, so a dump shows what a player would read, whatever drew it.
#include "app/text_dump.h"

#include <algorithm>
#include <map>
#include <optional>

namespace bkt {
namespace {

using CellBits = std::array<std::uint8_t, 16>;

constexpr std::uint8_t unreadable_cell = 0xb1;  // ▒, medium shade

bool is_printable_ascii(int code) {
    return code >= 32 && code <= 126;
}

// Which code each glyph bitmap shows. Where several codes share a bitmap the
// printable ASCII one wins, then the lowest code. Blank glyphs are left out: an
// all-0 cell is a blank anyway.
std::map<CellBits, std::uint8_t> codes_by_bitmap(const Font& font) {
    std::map<CellBits, std::uint8_t> codes;
    for (int code = 0; code < 256; ++code) {
        const CellBits& bits = font.glyphs[std::size_t(code)];
        if (bits == CellBits{}) continue;
        const auto [entry, added] = codes.emplace(bits, std::uint8_t(code));
        if (!added && is_printable_ascii(code) && !is_printable_ascii(entry->second))
            entry->second = std::uint8_t(code);
    }
    return codes;
}

std::uint8_t pixel_or_0(const Framebuffer& framebuffer, int x, int y) {
    return framebuffer.contains(x, y) ? framebuffer.at(x, y) : 0;
}

// The cell's lit pixels as glyph rows, or nothing when they are not all one colour.
std::optional<CellBits> one_colour_bits(const Framebuffer& framebuffer, int left, int top,
                                        int height) {
    CellBits bits{};
    std::uint8_t colour = 0;
    for (int row = 0; row < height; ++row) {
        for (int column = 0; column < 8; ++column) {
            const std::uint8_t pixel = pixel_or_0(framebuffer, left + column, top + row);
            if (pixel == 0) continue;
            if (colour != 0 && pixel != colour) return std::nullopt;
            colour = pixel;
            bits[std::size_t(row)] |= std::uint8_t(0x80 >> column);
        }
    }
    return bits;
}

std::string cell_text(const std::map<CellBits, std::uint8_t>& codes,
                      const std::optional<CellBits>& bits) {
    if (bits && *bits == CellBits{}) return " ";
    if (!bits) return cp437_to_utf8(unreadable_cell);
    const auto found = codes.find(*bits);
    return found != codes.end() ? cp437_to_utf8(found->second) : cp437_to_utf8(unreadable_cell);
}

}  // namespace

std::string text_dump(const Framebuffer& framebuffer, ScreenMode mode, const Font& font) {
    const ModeGeometry g = mode_geometry(mode);
    const std::map<CellBits, std::uint8_t> codes = codes_by_bitmap(font);
    const int height = std::min(g.cell_height_px, int(CellBits{}.size()));
    std::string text;
    for (int row = 0; row < g.rows; ++row) {
        for (int column = 0; column < g.columns; ++column) {
            const std::optional<CellBits> bits = one_colour_bits(
                framebuffer, column * g.cell_width_px, row * g.cell_height_px, height);
            text += cell_text(codes, bits);
        }
        text += '\n';
    }
    return text;
}

}  // namespace bkt
