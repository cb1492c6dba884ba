/*
 * Checks the icon against the figure it shows: the smallest icon must hold fighter 1 exactly as
 * the pen draws it, centred on the grid. Larger icons must repeat that grid in square blocks, and
 * sizes that do not fit the grid must throw.
 */
#include "packaging/icon_picture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <stdexcept>

#include "battle/slot_table.h"
#include "machine/figure_pen.h"

namespace bkt {
namespace {

struct LitPixels {
    int count = 0;
    // The bounds start beyond any real pixel so that the first lit one replaces them all; with
    // nothing lit, right stays less than left.
    int left = 1 << 30, right = -1, top = 1 << 30, bottom = -1;
    std::set<int> colours;
};

LitPixels lit_pixels(const Framebuffer& fb) {
    LitPixels lit;
    for (int y = 0; y < fb.height(); ++y)
        for (int x = 0; x < fb.width(); ++x) {
            if (fb.at(x, y) == 0) continue;
            ++lit.count;
            lit.colours.insert(fb.at(x, y));
            lit.left = std::min(lit.left, x);
            lit.right = std::max(lit.right, x);
            lit.top = std::min(lit.top, y);
            lit.bottom = std::max(lit.bottom, y);
        }
    return lit;
}

TEST(IconPicture, TheSmallestIsFighterOneAsThePenDrawsItCentred) {
    Framebuffer drawn(64, 64);
    // The pen starts in colour 15, which the expected colours below do not include, so the lit
    // pixels must take their colours from the figure string.
    PenState pen{{32, 32}, 15};
    draw_figure_string(drawn, pen, place(PlaceId::fighter_1).figure);
    const LitPixels figure = lit_pixels(drawn);

    const Framebuffer icon = icon_picture(icon_grid_px);
    ASSERT_EQ(icon.width(), icon_grid_px);
    ASSERT_EQ(icon.height(), icon_grid_px);
    const LitPixels lit = lit_pixels(icon);
    EXPECT_EQ(lit.count, figure.count);
    EXPECT_EQ(lit.colours, figure.colours);
    EXPECT_EQ(lit.colours, (std::set<int>{4, 6, 7, 9, 12, 14}));
    // Compares the two bounding boxes, dark pixels included, each from its own corner, because the
    // figure sits at different places in the two pictures.
    for (int y = 0; y <= figure.bottom - figure.top; ++y)
        for (int x = 0; x <= figure.right - figure.left; ++x)
            ASSERT_EQ(icon.at(lit.left + x, lit.top + y), drawn.at(figure.left + x, figure.top + y))
                << x << "," << y;
    // Centred: the margins on opposite sides differ by at most one pixel.
    EXPECT_LE(std::abs(lit.left - (icon_grid_px - 1 - lit.right)), 1);
    EXPECT_LE(std::abs(lit.top - (icon_grid_px - 1 - lit.bottom)), 1);
}

class IconSizes : public ::testing::TestWithParam<int> {};

TEST_P(IconSizes, GrowEachGridPixelToASquareBlock) {
    const int size_px = GetParam();
    const Framebuffer grid = icon_picture(icon_grid_px);
    const Framebuffer icon = icon_picture(size_px);
    ASSERT_EQ(icon.width(), size_px);
    ASSERT_EQ(icon.height(), size_px);
    // With a grid of 16, size 48 gives blocks of 3, and icon pixel (7,4) must equal grid pixel
    // (2,1).
    const int block_px = size_px / icon_grid_px;
    for (int y = 0; y < size_px; ++y)
        for (int x = 0; x < size_px; ++x)
            ASSERT_EQ(icon.at(x, y), grid.at(x / block_px, y / block_px)) << x << "," << y;
}

INSTANTIATE_TEST_SUITE_P(Usual, IconSizes, ::testing::Values(16, 32, 48, 64, 128, 256));

TEST(IconPicture, RefusesSizesOffTheGrid) {
    // 0 and -16 divide by 16 without remainder, so a test for multiples alone would let them
    // through.
    for (const int size_px : {0, -16, 20, 100})
        EXPECT_THROW(icon_picture(size_px), std::invalid_argument) << size_px;
}

}  // namespace
}  // namespace bkt
