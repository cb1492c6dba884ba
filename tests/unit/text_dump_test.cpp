/*
 * Checks that a screen of pixels can be read back as UTF-8 text, one line for each row of
 * character cells. The tests paint glyphs into a Framebuffer, dump it with the same mode and font,
 * and compare the resulting lines. They cover exact matches in three screen modes, cells that
 * match no glyph, and fonts in which several codes share one bitmap.
 */
#include "app/text_dump.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace bkt {
namespace {

// The dump must end with a newline. std::getline consumes it without adding an empty last line, so
// the number of lines equals the number of rows.
std::vector<std::string> dump_lines(const Framebuffer& fb, ScreenMode mode, const Font& font) {
    const std::string dump = text_dump(fb, mode, font);
    EXPECT_FALSE(dump.empty());
    EXPECT_EQ(dump.back(), '\n');
    std::vector<std::string> lines;
    std::istringstream in(dump);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Characters (not bytes) of a UTF-8 line.
std::size_t character_count(const std::string& line) {
    // UTF-8 continuation bytes have the form 10xxxxxx, so counting all other bytes counts
    // characters. An arrow of three bytes counts as one.
    std::size_t count = 0;
    for (unsigned char c : line)
        if ((c & 0xc0) != 0x80) ++count;
    return count;
}

void paint(Framebuffer& fb, ScreenMode mode, const Font& font, int row, int column,
           std::uint8_t code, std::uint8_t colour) {
    // Rows and columns count from 1, pixels from 0: with cells of 8 x 8, row 3 and column 5 start
    // at x = 32, y = 16.
    const ModeGeometry g = mode_geometry(mode);
    fb.paint_cell((column - 1) * g.cell_width_px, (row - 1) * g.cell_height_px, font.glyph(code),
                  colour);
}

struct ModeCase {
    ScreenMode mode;
    const Font* font;
};

TEST(TextDump, ReadsGlyphsOfAnyColourBackEveryLineFullWidth) {
    for (const ModeCase& c : {ModeCase{ScreenMode::graphics_320x200, &font_8x8()},
                              ModeCase{ScreenMode::graphics_640x480, &font_8x16()},
                              ModeCase{ScreenMode::text_80x25, &font_8x16()}}) {
        const ModeGeometry g = mode_geometry(c.mode);
        Framebuffer fb(g.width_px, g.height_px);
        paint(fb, c.mode, *c.font, 1, 1, 'H', 4);
        paint(fb, c.mode, *c.font, 1, 2, 'i', 15);
        // Codes 16 and 27 are control codes in ASCII but have pictures in the font, so the dump
        // must show them as arrows.
        paint(fb, c.mode, *c.font, 3, 5, 16, 2);
        paint(fb, c.mode, *c.font, g.rows, g.columns, 27, 14);
        const std::vector<std::string> lines = dump_lines(fb, c.mode, *c.font);
        ASSERT_EQ(lines.size(), std::size_t(g.rows));
        for (const std::string& line : lines)
            EXPECT_EQ(character_count(line), std::size_t(g.columns));
        EXPECT_EQ(lines[0], "Hi" + std::string(std::size_t(g.columns) - 2, ' '));
        EXPECT_EQ(lines[1], std::string(std::size_t(g.columns), ' '));
        // substr counts bytes: four blanks and the three bytes of the arrow make 7.
        EXPECT_EQ(lines[2].substr(0, 7), "    \u25ba");
        EXPECT_EQ(lines.back(), std::string(std::size_t(g.columns) - 1, ' ') + "\u2190");
    }
}

TEST(TextDump, CellsThatAreNoSingleGlyphShowAShade) {
    const ScreenMode mode = ScreenMode::graphics_320x200;
    const Font& font = font_8x8();
    Framebuffer fb(320, 200);
    paint(fb, mode, font, 1, 1, 'A', 4);
    fb.set_pixel({1, 0}, 5);  // a second colour in the cell
    paint(fb, mode, font, 1, 2, 'B', 4);
    fb.set_pixel({8 + 7, 7}, 4);   // one pixel more than the glyph
    fb.set_pixel({16 + 3, 3}, 9);  // a lone dot
    fb.line({24, 0}, {31, 7}, 1);  // a stroke that is no glyph
    const std::vector<std::string> lines = dump_lines(fb, mode, font);
    EXPECT_EQ(lines[0].substr(0, 4 * 3), "\u2592\u2592\u2592\u2592");
}

TEST(TextDump, SharedBitmapsPreferPrintableAsciiThenTheLowestCode) {
    Font font;
    font.height_px = 8;
    const std::array<std::uint8_t, 16> shape_a{0x18, 0x24, 0x42, 0x7e, 0x42, 0x42};
    const std::array<std::uint8_t, 16> shape_b{0xff, 0x81};
    font.glyphs[200] = shape_a;
    font.glyphs['A'] = shape_a;
    font.glyphs[5] = shape_b;
    font.glyphs[3] = shape_b;
    font.glyphs[250] = shape_b;
    const ScreenMode mode = ScreenMode::graphics_320x200;
    Framebuffer fb(320, 200);
    // The dump sees only pixels, not the code that was painted. Code 200 therefore reads back as
    // 'A', which has the same bitmap. None of the codes 3, 5 and 250 is printable ASCII, so the
    // lowest, 3, is chosen and shown as a heart.
    paint(fb, mode, font, 1, 1, 200, 7);
    paint(fb, mode, font, 1, 2, 250, 7);
    EXPECT_EQ(dump_lines(fb, mode, font)[0].substr(0, 4), "A\u2665");
}

}  // namespace
}  // namespace bkt
