#pragma once
#include <array>
#include <cstdint>
#include <optional>

namespace bkt {

// Glyphs simple enough to draw without a font: shades, blocks and half blocks,
// and the solid triangles ► ◄ ▲ ▼. Used where a font has no glyph of its own
// for them, or only one it shares with another character (some fonts show ▶
// with the glyph of →). Rows as in Font: bit 7 is the leftmost pixel.
std::optional<std::array<std::uint8_t, 16>> drawn_glyph(char32_t character, int height_px);

}  // namespace bkt
