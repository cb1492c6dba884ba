#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace bkt {

// Glyphs for the 256 code-page-437 characters, 8 pixels wide; each row is a byte
// whose bit 7 is the leftmost pixel.
struct Font {
    int height_px = 0;  // 8 or 16
    std::array<std::array<std::uint8_t, 16>, 256> glyphs{};

    std::span<const std::uint8_t> glyph(std::uint8_t code) const {
        return {glyphs[code].data(), std::size_t(height_px)};
    }
};

// Reads a PSF1 or PSF2 console font with a Unicode table and picks, for every
// code-page-437 character, the glyph its Unicode table assigns to that
// character (with close look-alikes where the font lacks one). Returns nothing
// for data that is not such a font.
std::optional<Font> read_psf_font(std::span<const std::uint8_t> file_bytes);

// The fonts compiled into the binary: 8x16 for the text screen and 640x480,
// 8x8 for 320x200.
const Font& font_8x16();
const Font& font_8x8();

// The Unicode character that a code-page-437 code shows (control codes as their
// glyphs: 16 is U+25BA, 24 is U+2191, ...), as UTF-8.
std::string cp437_to_utf8(std::uint8_t code);
char32_t cp437_to_unicode(std::uint8_t code);

}  // namespace bkt
