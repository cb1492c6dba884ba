// The words a window lays over its copy of the screen: they read back from the
// copy's bottom rows in every screen mode, the rows above stay the game's, and
// the game's own screen never changes.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "app/text_dump.h"
#include "machine/font.h"
#include "machine/framebuffer.h"
#include "platform/notice_overlay.h"

namespace bkt {
namespace {

std::vector<std::string> rows_of(const std::vector<std::uint8_t>& pixels, ScreenMode mode) {
    const ModeGeometry geometry = mode_geometry(mode);
    Framebuffer screen(geometry.width_px, geometry.height_px);
    for (int y = 0; y < geometry.height_px; ++y)
        for (int x = 0; x < geometry.width_px; ++x)
            screen.set_pixel({x, y}, pixels[std::size_t(y) * std::size_t(geometry.width_px) + x]);
    const Font& font = geometry.cell_height_px == 16 ? font_8x16() : font_8x8();
    std::vector<std::string> rows;
    std::istringstream in(text_dump(screen, mode, font));
    for (std::string row; std::getline(in, row);) {
        while (!row.empty() && row.back() == ' ') row.pop_back();
        rows.push_back(row);
    }
    return rows;
}

struct NoticeCase {
    const char* name;
    ScreenMode mode;
    std::string text;
    std::vector<std::string> bottom_rows;  // as the text dump reads them, trimmed
};

class NoticeOverlay : public ::testing::TestWithParam<NoticeCase> {};

TEST_P(NoticeOverlay, ReadsBackFromTheBottomRowsAndLeavesTheRestAsItWas) {
    const NoticeCase& c = GetParam();
    const ModeGeometry geometry = mode_geometry(c.mode);
    // A picture with something in every cell: colour 4 everywhere.
    std::vector<std::uint8_t> pixels(std::size_t(geometry.width_px) * geometry.height_px, 4);
    const std::vector<std::string> before = rows_of(pixels, c.mode);
    lay_notice_over(pixels, c.mode, c.text);
    const std::vector<std::string> after = rows_of(pixels, c.mode);
    ASSERT_EQ(after.size(), std::size_t(geometry.rows));
    const std::size_t first = after.size() - c.bottom_rows.size();
    for (std::size_t row = 0; row < first; ++row) EXPECT_EQ(after[row], before[row]) << row;
    for (std::size_t row = first; row < after.size(); ++row)
        EXPECT_EQ(after[row], c.bottom_rows[row - first]) << row;
}

const std::string left = "Machine 2 has left the match; its players take no more keys.";
INSTANTIATE_TEST_SUITE_P(
    Modes, NoticeOverlay,
    ::testing::Values(NoticeCase{"battle_320x200",
                                 ScreenMode::graphics_320x200,
                                 left,
                                 {" Machine 2 has left the match; its",
                                  " players take no more keys."}},
                      NoticeCase{"title_640x480", ScreenMode::graphics_640x480, left, {" " + left}},
                      NoticeCase{"text_80x25", ScreenMode::text_80x25, left, {" " + left}},
                      // A word longer than a line is cut at the edge, and a byte that is no
                      // printable ASCII shows as a question mark.
                      NoticeCase{"long_word",
                                 ScreenMode::graphics_320x200,
                                 "A " + std::string(50, 'x') + " \x01",
                                 {" A", " " + std::string(38, 'x'), " ?"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(NoticeOverlay, APictureOfAnotherSizeIsLeftAlone) {
    std::vector<std::uint8_t> pixels(100, 4);
    lay_notice_over(pixels, ScreenMode::graphics_320x200, left);
    EXPECT_EQ(pixels, std::vector<std::uint8_t>(100, 4));
}

}  // namespace
}  // namespace bkt
