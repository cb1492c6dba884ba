#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <vector>

namespace bkt {

// The parts of a PSF console font (version 1 or 2) that an 8-pixel-wide text
// screen needs: the glyph bitmaps, one byte per row, and which glyph the font's
// Unicode table assigns to each character.
struct PsfFile {
    int height_px = 0;
    std::vector<std::vector<std::uint8_t>> glyphs;
    std::map<char32_t, std::size_t> glyph_of_character;  // the first glyph listed wins
    bool has_unicode_table = false;
};

// Nothing for data that is not a complete PSF font 8 pixels wide and at most
// 16 high.
std::optional<PsfFile> parse_psf(std::span<const std::uint8_t> bytes);

}  // namespace bkt
