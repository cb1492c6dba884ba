// Turns a Unicode console font into the PC's 256 code-page-437 glyphs, and
// holds the two fonts compiled into the binary.
#include "machine/font.h"

#include <algorithm>
#include <map>

#include "machine/drawn_glyphs.h"
#include "machine/psf_file.h"

namespace bkt::embedded {
extern const std::uint8_t font_Uni2_VGA16[];
extern const std::size_t font_Uni2_VGA16_size;
extern const std::uint8_t font_Uni2_VGA8[];
extern const std::size_t font_Uni2_VGA8_size;
}  // namespace bkt::embedded

namespace bkt {
namespace {

// Characters a font may lack, with glyphs of the same look to use instead, best first.
struct LookAlike {
    char32_t wanted;
    std::array<char32_t, 2> stand_ins;  // 0 for none
};

constexpr LookAlike look_alikes[] = {
    {U'►', {U'▶', U'▸'}}, {U'◄', {U'◀', U'◂'}}, {U'▲', {U'▴'}},       {U'▼', {U'▾'}},
    {U'☻', {U'●'}},       {U'☺', {U'○', U'◯'}}, {U'○', {U'◯', U'◦'}}, {U'◙', {U'◘'}},
    {U'•', {U'∙', U'·'}}, {U'∙', {U'•', U'·'}}, {U'·', {U'∙', U'•'}}, {U'▬', {U'━'}},
    {U'↨', {U'↕'}},       {U'∟', {U'└', U'⌞'}}, {U'⌂', {U'∆', U'△'}}, {U'■', {U'▪', U'▮'}},
    {U'µ', {U'μ'}},       {U'Ω', {U'Ω'}},       {U'ß', {U'β'}},       {U'ε', {U'∈', U'ϵ'}},
    {U'Σ', {U'∑'}},       {U'φ', {U'ϕ'}},       {U'∩', {U'⋂'}},       {U'\u00a0', {U' '}},
};

using GlyphRows = std::array<std::uint8_t, 16>;

// A code's glyph and whether it came from the font (rather than being drawn or blank).
struct PickedGlyph {
    GlyphRows rows{};
    bool from_font = false;
};

std::optional<PickedGlyph> from_font(const PsfFile& psf, char32_t character) {
    const auto found = psf.glyph_of_character.find(character);
    if (found == psf.glyph_of_character.end()) return std::nullopt;
    PickedGlyph picked{{}, true};
    std::copy(psf.glyphs[found->second].begin(), psf.glyphs[found->second].end(),
              picked.rows.begin());
    return picked;
}

// The font's own glyph, else a look-alike from the font, else a drawn shape,
// else blank.
PickedGlyph pick_glyph(const PsfFile& psf, char32_t character) {
    if (auto own = from_font(psf, character)) return *own;
    for (const LookAlike& look_alike : look_alikes) {
        if (look_alike.wanted != character) continue;
        for (char32_t stand_in : look_alike.stand_ins) {
            if (stand_in == 0) continue;
            if (auto picked = from_font(psf, stand_in)) return *picked;
        }
    }
    if (const auto drawn = drawn_glyph(character, psf.height_px)) return {*drawn, false};
    return {};
}

// Through its Unicode table. A font glyph that several characters of the code
// page would show (some fonts draw ▲ as ↑, and ▶ as →) is replaced by a drawn
// shape where there is one, so the characters look different on screen and
// read back apart.
void pick_from_table(const PsfFile& psf, Font& font) {
    std::array<PickedGlyph, 256> picked{};
    std::map<GlyphRows, int> users;  // bitmap -> codes showing it
    for (int code = 1; code < 256; ++code) {
        picked[std::size_t(code)] = pick_glyph(psf, cp437_to_unicode(std::uint8_t(code)));
        ++users[picked[std::size_t(code)].rows];
    }
    for (int code = 1; code < 256; ++code) {
        const PickedGlyph& p = picked[std::size_t(code)];
        font.glyphs[std::size_t(code)] = p.rows;
        if (!p.from_font || users[p.rows] < 2) continue;
        if (const auto drawn = drawn_glyph(cp437_to_unicode(std::uint8_t(code)), font.height_px))
            font.glyphs[std::size_t(code)] = *drawn;
    }
}

Font embedded_font(const std::uint8_t* bytes, std::size_t size, int height_px) {
    if (std::optional<Font> font = read_psf_font({bytes, size})) return *font;
    Font blank;  // not reached with the fonts the build embeds
    blank.height_px = height_px;
    return blank;
}

}  // namespace

std::optional<Font> read_psf_font(std::span<const std::uint8_t> file_bytes) {
    const std::optional<PsfFile> psf = parse_psf(file_bytes);
    if (!psf) return std::nullopt;
    Font font;
    font.height_px = psf->height_px;
    // Code 0 stays blank. A font without a Unicode table is taken to be in
    // code-page-437 order already.
    if (psf->has_unicode_table) {
        pick_from_table(*psf, font);
        return font;
    }
    for (std::size_t code = 1; code < std::min<std::size_t>(256, psf->glyphs.size()); ++code)
        std::copy(psf->glyphs[code].begin(), psf->glyphs[code].end(), font.glyphs[code].begin());
    return font;
}

const Font& font_8x16() {
    static const Font font =
        embedded_font(embedded::font_Uni2_VGA16, embedded::font_Uni2_VGA16_size, 16);
    return font;
}

const Font& font_8x8() {
    static const Font font =
        embedded_font(embedded::font_Uni2_VGA8, embedded::font_Uni2_VGA8_size, 8);
    return font;
}

}  // namespace bkt
