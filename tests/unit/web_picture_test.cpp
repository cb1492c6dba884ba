// The canvas's picture: every colour number becomes its palette colour, and
// only the band of rows that changed is sent again.
#include <gtest/gtest.h>

#include "machine/framebuffer.h"
#include "machine/palette.h"
#include "platform/web/rgba_picture.h"

namespace bkt {
namespace {

TEST(WebPicture, EveryPixelTakesItsPaletteColourOpaque) {
    Framebuffer framebuffer(16, 3);
    for (int colour = 0; colour < 16; ++colour) {
        framebuffer.set_pixel({colour, 1}, std::uint8_t(colour));
        framebuffer.set_pixel({15 - colour, 2}, std::uint8_t(colour));
    }
    std::vector<std::uint8_t> rgba(7, 99);  // stale content of another size
    fill_rgba_picture(framebuffer, rgba);
    ASSERT_EQ(rgba.size(), std::size_t(16 * 3 * 4));
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 16; ++x) {
            const Rgb& expected = default_palette[framebuffer.at(x, y)];
            const std::size_t at = std::size_t(y * 16 + x) * 4;
            EXPECT_EQ(rgba[at], expected.r) << x << "," << y;
            EXPECT_EQ(rgba[at + 1], expected.g) << x << "," << y;
            EXPECT_EQ(rgba[at + 2], expected.b) << x << "," << y;
            EXPECT_EQ(rgba[at + 3], 255) << x << "," << y;
        }
    }
}

struct ChangedRowsCase {
    const char* what;
    std::vector<int> changed_rows;  // rows of a 4-wide, 6-high picture given another colour
    int first_row;
    int end_row;
};

class WebChangedRows : public ::testing::TestWithParam<ChangedRowsCase> {};

TEST_P(WebChangedRows, SpanFromTheFirstToTheLastChangedRow) {
    const ChangedRowsCase& c = GetParam();
    constexpr int width = 4;
    std::vector<std::uint8_t> before(width * 6, 1);
    std::vector<std::uint8_t> after = before;
    for (const int row : c.changed_rows) after[std::size_t(row * width + (row % width))] = 9;
    const RowBand band = changed_rows(before, after, width);
    if (c.first_row == c.end_row) {
        EXPECT_TRUE(band.empty()) << c.what;
        return;
    }
    EXPECT_EQ(band.first_row, c.first_row) << c.what;
    EXPECT_EQ(band.end_row, c.end_row) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Pictures, WebChangedRows,
                         ::testing::Values(ChangedRowsCase{"equal", {}, 0, 0},
                                           ChangedRowsCase{"top row", {0}, 0, 1},
                                           ChangedRowsCase{"bottom row", {5}, 5, 6},
                                           ChangedRowsCase{"two apart", {1, 4}, 1, 5},
                                           ChangedRowsCase{"all", {0, 1, 2, 3, 4, 5}, 0, 6}));

// Rows are compared eight pixels at a time and then pixel by pixel: a change
// in any column of a row that is not a multiple of eight wide is found.
TEST(WebPicture, AChangeInAnyColumnIsFound) {
    constexpr int width = 19;
    const std::vector<std::uint8_t> before(width * 3, 1);
    for (int column = 0; column < width; ++column) {
        std::vector<std::uint8_t> after = before;
        after[std::size_t(width + column)] = 2;
        const RowBand band = changed_rows(before, after, width);
        EXPECT_EQ(band.first_row, 1) << "column " << column;
        EXPECT_EQ(band.end_row, 2) << "column " << column;
    }
}

TEST(WebPicture, PicturesOfAnotherSizeGiveNoBand) {
    const std::vector<std::uint8_t> before(8, 1);
    const std::vector<std::uint8_t> after(12, 2);
    EXPECT_TRUE(changed_rows(before, after, 4).empty());
}

TEST(WebPicture, OnlyTheBandsRowsAreWritten) {
    Framebuffer framebuffer(2, 4);
    framebuffer.fill(15);
    std::vector<std::uint8_t> rgba(2 * 4 * 4, 7);  // what the earlier picture left
    fill_rgba_rows(framebuffer, {1, 3}, rgba);
    const Rgb& white = default_palette[15];
    for (int y = 0; y < 4; ++y) {
        const bool in_band = y == 1 || y == 2;
        for (int x = 0; x < 2; ++x) {
            const std::size_t at = std::size_t(y * 2 + x) * 4;
            EXPECT_EQ(rgba[at], in_band ? white.r : 7) << x << "," << y;
            EXPECT_EQ(rgba[at + 3], in_band ? 255 : 7) << x << "," << y;
        }
    }
}

}  // namespace
}  // namespace bkt
