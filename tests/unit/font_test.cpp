/*
 * Checks how fonts are read from PSF data, how they answer for CP437 codes, and how those codes
 * map to Unicode. The helpers build PSF1 and PSF2 files in memory, filling them with bitmaps from
 * test_glyph, so a test can say which glyph of the file must appear under a code. Tests then parse
 * the bytes with read_psf_font and compare the result through rows_of and is_blank. The embedded
 * fonts go through the same helpers, with exact bitmaps given for the triangles and half blocks.
 */
#include "machine/font.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

namespace bkt::embedded {
// The extern is needed: a const object at namespace scope otherwise has internal linkage, and
// these names would not refer to the data defined in another translation unit.
extern const std::uint8_t font_Uni2_VGA8[];
extern const std::size_t font_Uni2_VGA8_size;
}  // namespace bkt::embedded

namespace bkt {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Rows = std::vector<std::uint8_t>;

Rows rows_of(const Font& font, std::uint8_t code) {
    const auto glyph = font.glyph(code);
    return {glyph.begin(), glyph.end()};
}

bool is_blank(const Font& font, std::uint8_t code) {
    // The parentheses make this height_px rows of zero. Vector comparison covers the length too,
    // so a glyph with the wrong number of rows does not count as blank.
    return rows_of(font, code) == Rows(font.height_px, 0);
}

// How many different glyphs `codes` have. (Kept in a list rather than a
// std::set: in optimised builds GCC 12 falsely reports the set's ordering of
// byte vectors as reading out of bounds.)
std::size_t distinct_glyphs(const Font& font, std::initializer_list<std::uint8_t> codes) {
    std::vector<Rows> distinct;
    for (std::uint8_t code : codes) {
        // Whole bitmaps are compared, so two codes count once only if all their rows agree.
        Rows rows = rows_of(font, code);
        if (std::find(distinct.begin(), distinct.end(), rows) == distinct.end())
            distinct.push_back(std::move(rows));
    }
    return distinct.size();
}

// A recognisable bitmap for glyph g of a test font.
Rows test_glyph(int g, int height) {
    // Even rows hold g and row 1 holds 0x81, so height must be at least 2. Glyph 65 at height 8 is
    // 0x41, 0x81, 0x41, 0, 0x41, 0, 0x41, 0. The 0x81 keeps glyph 0 from being blank, so a test
    // can tell it from a code that has no glyph.
    Rows rows(std::size_t(height), 0);
    for (int r = 0; r < height; r += 2) rows[std::size_t(r)] = std::uint8_t(g);
    rows[1] = 0x81;
    return rows;
}

// A PSF1 font of 256 glyphs, 8 rows high, whose table lists `entries[g]` (16-bit
// values, 0xFFFE included) for glyph g.
Bytes psf1_font(const std::vector<std::vector<std::uint16_t>>& entries, bool with_table = true) {
    // The four header bytes are two of magic, the mode, whose bit 0x02 announces the Unicode
    // table, and the glyph height, which is also the bytes per glyph.
    Bytes bytes = {0x36, 0x04, std::uint8_t(with_table ? 0x02 : 0x00), 8};
    for (int g = 0; g < 256; ++g) {
        const Rows rows = test_glyph(g, 8);
        bytes.insert(bytes.end(), rows.begin(), rows.end());
    }
    if (!with_table) return bytes;
    for (int g = 0; g < 256; ++g) {
        // Glyphs past the end of entries get an empty list, written as the terminator alone. With
        // no entries the font is 4 + 256 * 8 + 256 * 2 = 2564 bytes.
        std::vector<std::uint16_t> list =
            std::size_t(g) < entries.size() ? entries[g] : std::vector<std::uint16_t>{};
        list.push_back(0xffff);
        for (std::uint16_t e : list) {
            // Table values are stored low byte first: 0x25b6 becomes 0xb6, 0x25.
            bytes.push_back(std::uint8_t(e));
            bytes.push_back(std::uint8_t(e >> 8));
        }
    }
    return bytes;
}

// Appends v in little-endian order, as PSF2 headers store their numbers: 32 becomes 0x20, 0, 0, 0.
void put_u32(Bytes& bytes, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes.push_back(std::uint8_t(v >> (8 * i)));
}

// A PSF2 font, 8x16, with one UTF-8 table entry text per glyph ("\xfe" starts a
// sequence; the 0xFF terminator is added here).
Bytes psf2_font(const std::vector<std::string>& table, std::uint32_t width = 8) {
    // The magic and the seven numbers after it make 4 + 7 * 4 = 32 bytes, the header size stated
    // below. Adding a field means changing that number too.
    Bytes bytes = {0x72, 0xb5, 0x4a, 0x86};
    put_u32(bytes, 0);   // version
    put_u32(bytes, 32);  // header size
    put_u32(bytes, 1);   // has a Unicode table
    put_u32(bytes, std::uint32_t(table.size()));
    put_u32(bytes, 16);  // bytes per glyph
    put_u32(bytes, 16);  // height
    put_u32(bytes, width);
    for (std::size_t g = 0; g < table.size(); ++g) {
        // Patterns start at 1, so table entry 0 goes with test_glyph(1, 16), and the tests below
        // expect an index one higher than the position in the table.
        const Rows rows = test_glyph(int(g) + 1, 16);
        bytes.insert(bytes.end(), rows.begin(), rows.end());
    }
    for (const std::string& entry : table) {
        bytes.insert(bytes.end(), entry.begin(), entry.end());
        bytes.push_back(0xff);
    }
    return bytes;
}

TEST(EmbeddedFonts, ArrowsAndTrianglesAreDistinctVisibleGlyphs) {
    for (const Font* font : {&font_8x16(), &font_8x8()}) {
        for (std::uint8_t code : {16, 17, 24, 25, 27}) {
            EXPECT_FALSE(is_blank(*font, code))
                << int(code) << " in the " << font->height_px << "-row font";
        }
        EXPECT_EQ(distinct_glyphs(*font, {16, 17, 24, 25, 27}), 5u) << font->height_px;
        EXPECT_NE(rows_of(*font, 'A'), rows_of(*font, 'B'));
        EXPECT_TRUE(is_blank(*font, ' '));
        EXPECT_TRUE(is_blank(*font, 0));
    }
    EXPECT_EQ(font_8x16().height_px, 16);
    EXPECT_EQ(font_8x8().height_px, 8);
}

TEST(EmbeddedFonts, TrianglesLookDifferentFromArrows) {
    // The embedded fonts give ▶ the glyph of → and ▲ the glyph of ↑; the
    // triangles are drawn instead.
    for (const Font* font : {&font_8x16(), &font_8x8()})
        EXPECT_EQ(distinct_glyphs(*font, {16, 17, 24, 25, 26, 27, 30, 31}), 8u) << font->height_px;
    // Bit 7 is the leftmost pixel, so 0x80 growing to 0xfe and shrinking again is a triangle
    // pointing right.
    EXPECT_EQ(rows_of(font_8x8(), 16), Rows({0x80, 0xe0, 0xf8, 0xfe, 0xf8, 0xe0, 0x80, 0}));
    EXPECT_EQ(rows_of(font_8x8(), 17), Rows({0x02, 0x0e, 0x3e, 0xfe, 0x3e, 0x0e, 0x02, 0}));
    EXPECT_EQ(rows_of(font_8x8(), 30), Rows({0, 0, 0x10, 0x38, 0x7c, 0xfe, 0, 0}));
    EXPECT_EQ(rows_of(font_8x8(), 31), Rows({0, 0, 0xfe, 0x7c, 0x38, 0x10, 0, 0}));
}

TEST(EmbeddedFonts, HalfBlocksExistEvenWhereTheFontHasNone) {
    const Font& font = font_8x16();
    // The upper half block fills 8 of the 16 rows, and the left half block sets the four high bits
    // of each row.
    EXPECT_EQ(rows_of(font, 223),
              Rows({0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0, 0, 0, 0, 0, 0, 0, 0}));  // ▀
    EXPECT_EQ(rows_of(font, 221), Rows(16, 0xf0));  // ▌
}

TEST(PsfFont, PicksGlyphsThroughTheUnicodeTableWithLookAlikes) {
    // Glyph numbers here differ from the codes they serve, except for 65, so a reader that ignored
    // the table would fail: code 16 must show glyph 100.
    std::vector<std::vector<std::uint16_t>> entries(256);
    entries[65] = {'A'};
    entries[66] = {0xfffe, 'B', 0x0301};  // B only inside a sequence: not a glyph for B
    entries[100] = {0x25b6};              // ▶ stands in for ►
    entries[101] = {0x25c0};              // ◀, but the font has ◄ itself
    entries[102] = {0x25c4};
    entries[103] = {'!'};
    entries[104] = {'!'};  // the first glyph listed wins
    // One glyph may serve several characters: code 24 and code 26 both get glyph 105.
    entries[105] = {0x2191, 0x2192};
    entries[106] = {0x25b2, 0x2193};  // ▲ and ↓ share a glyph: ▲ is drawn instead
    const std::optional<Font> font = read_psf_font(psf1_font(entries));
    ASSERT_TRUE(font.has_value());
    EXPECT_EQ(font->height_px, 8);
    EXPECT_EQ(rows_of(*font, 'A'), test_glyph(65, 8));
    EXPECT_TRUE(is_blank(*font, 'B'));
    EXPECT_EQ(rows_of(*font, 16), test_glyph(100, 8));
    EXPECT_EQ(rows_of(*font, 17), test_glyph(102, 8));
    EXPECT_EQ(rows_of(*font, '!'), test_glyph(103, 8));
    EXPECT_EQ(rows_of(*font, 24), test_glyph(105, 8));  // ↑
    EXPECT_EQ(rows_of(*font, 26), test_glyph(105, 8));  // →
    EXPECT_EQ(rows_of(*font, 25), test_glyph(106, 8));  // ↓ keeps the font's glyph
    EXPECT_EQ(rows_of(*font, 30), Rows({0, 0, 0x10, 0x38, 0x7c, 0xfe, 0, 0}));
    EXPECT_TRUE(is_blank(*font, 'C'));  // not in the font: blank
    EXPECT_TRUE(is_blank(*font, 0));
    EXPECT_EQ(rows_of(*font, 220), Rows({0, 0, 0, 0, 0xff, 0xff, 0xff, 0xff}));  // ▄ drawn
}

TEST(PsfFont, WithoutATableGlyphsAreInCodeOrder) {
    const std::optional<Font> font = read_psf_font(psf1_font({}, false));
    ASSERT_TRUE(font.has_value());
    // With no table the glyph index is the code itself, so 'Z', which is 90, shows glyph 90.
    EXPECT_EQ(rows_of(*font, 'Z'), test_glyph('Z', 8));
    EXPECT_EQ(rows_of(*font, 200), test_glyph(200, 8));
}

TEST(PsfFont, ReadsVersionTwoWithItsUtf8Table) {
    // The literal is split after \xfe because a hex escape takes as many hex digits as follow, and
    // B is one. The last entry lists two characters, so é and x share the fourth glyph.
    const std::optional<Font> font = read_psf_font(psf2_font({"A", "\u25ba",
                                                              "\xfe"
                                                              "B",
                                                              "\u00e9x"}));
    ASSERT_TRUE(font.has_value());
    EXPECT_EQ(font->height_px, 16);
    EXPECT_EQ(rows_of(*font, 'A'), test_glyph(1, 16));
    EXPECT_EQ(rows_of(*font, 16), test_glyph(2, 16));
    EXPECT_TRUE(is_blank(*font, 'B'));
    EXPECT_EQ(rows_of(*font, 0x82), test_glyph(4, 16));  // é
    EXPECT_EQ(rows_of(*font, 'x'), test_glyph(4, 16));
}

TEST(PsfFont, RefusesTruncatedGarbageAndUnsupportedFonts) {
    const Bytes real(embedded::font_Uni2_VGA8,
                     embedded::font_Uni2_VGA8 + embedded::font_Uni2_VGA8_size);
    // The uncut font must load first; otherwise the refusals of its shortened copies would prove
    // nothing.
    ASSERT_TRUE(read_psf_font(real).has_value());
    const Bytes empty;
    const Bytes header_only(real.begin(), real.begin() + 4);
    const Bytes cut_in_glyphs(real.begin(), real.begin() + 1000);
    const Bytes cut_in_table(real.begin(), real.end() - 3);
    Bytes garbage(4000, 0x5a);
    Bytes wrong_magic = real;
    wrong_magic[1] = 0x05;
    // 0x80 is a UTF-8 continuation byte with no lead byte before it, so the second entry cannot be
    // decoded.
    Bytes bad_utf8 = psf2_font({"A", "\x80", "C"});
    Bytes too_high = psf1_font({});
    // Byte 3 is the height, so the header now claims 256 * 32 = 8192 bytes of glyphs in a file of
    // 2564 bytes.
    too_high[3] = 32;
    for (const Bytes* bytes :
         std::initializer_list<const Bytes*>{&empty, &header_only, &cut_in_glyphs, &cut_in_table,
                                             &garbage, &wrong_magic, &bad_utf8, &too_high})
        EXPECT_FALSE(read_psf_font(*bytes).has_value()) << bytes->size() << " bytes";
    EXPECT_FALSE(read_psf_font(psf2_font({"A"}, 9)).has_value());  // not 8 pixels wide
}

TEST(Cp437, MapsCodesToTheirScreenCharacters) {
    // Codes below 32 and code 127 map to their screen symbols, not to control characters. Codes
    // 249 and 250 are two different dots, U+2219 and U+00B7.
    const std::pair<int, char32_t> cases[] = {
        {1, U'☺'},   {3, U'♥'},   {15, U'☼'},  {16, U'►'},      {17, U'◄'},  {24, U'↑'},
        {25, U'↓'},  {26, U'→'},  {27, U'←'},  {31, U'▼'},      {32, U' '},  {65, U'A'},
        {126, U'~'}, {127, U'⌂'}, {128, U'Ç'}, {177, U'▒'},     {219, U'█'}, {225, U'ß'},
        {249, U'∙'}, {250, U'·'}, {254, U'■'}, {255, U'\u00a0'}};
    for (const auto& [code, character] : cases)
        EXPECT_EQ(cp437_to_unicode(std::uint8_t(code)), character) << code;
    EXPECT_EQ(cp437_to_utf8('A'), "A");
    EXPECT_EQ(cp437_to_utf8(16), "\u25ba");
    EXPECT_EQ(cp437_to_utf8(130), "\u00e9");
    // Code 0 becomes a space, so the text holds no NUL byte.
    EXPECT_EQ(cp437_to_utf8(0), " ");
}

}  // namespace
}  // namespace bkt
