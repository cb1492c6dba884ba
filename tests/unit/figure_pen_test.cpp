/*
 * Runs figure strings through draw_figure_string and checks three results together: the pixels lit
 * in a framebuffer, the returned cost and the pen state left behind. The pen is passed in and
 * changed by the call, so its final position and colour are where a following string would go on.
 * Expected pictures are built by hand as maps from coordinates to colour and compared with a scan
 * of the whole framebuffer, which catches stray pixels as well as absent ones.
 */
#include "machine/figure_pen.h"

#include <gtest/gtest.h>

#include <map>
#include <utility>

namespace bkt {
namespace {

using ColouredPixels = std::map<std::pair<std::int64_t, std::int64_t>, int>;

// Keys are x then y. Colour 0 counts as unlit, so a stroke drawn in colour 0 would not show up
// here.
ColouredPixels lit_pixels(const Framebuffer& fb) {
    ColouredPixels lit;
    for (int y = 0; y < fb.height(); ++y)
        for (int x = 0; x < fb.width(); ++x)
            if (fb.at(x, y) != 0) lit[{x, y}] = fb.at(x, y);
    return lit;
}

TEST(FigurePen, PadFigureIsABarWithAnInvertedVUnderEachEnd) {
    Framebuffer fb(640, 480);
    const std::int64_t x = 100;
    PenState pen{{x, 355}, 9};
    // Each V returns to the bar: from (114, 355), F4 goes to (118, 359), H4 comes back, G4 goes to
    // (110, 359) and E4 comes back. L28 then runs to x 86.
    const FigureCost cost = draw_figure_string(fb, pen, "R14 F4H4G4E4 L28F4H4G4E4 ");

    ColouredPixels expected;
    for (std::int64_t bar_x = x - 14; bar_x <= x + 14; ++bar_x) expected[{bar_x, 355}] = 9;
    for (std::int64_t end : {x - 14, x + 14})
        for (std::int64_t k = 1; k <= 4; ++k) {
            expected[{end - k, 355 + k}] = 9;
            expected[{end + k, 355 + k}] = 9;
        }
    EXPECT_EQ(lit_pixels(fb), expected);
    // Guards the hand-built picture against overlaps: 45 distinct pixels, while the cost counts 84
    // with the retraced ones.
    EXPECT_EQ(expected.size(), 29u + 16u);
    EXPECT_EQ(cost.commands, 10);
    EXPECT_EQ(cost.pixels, 15 + 4 * 5 + 29 + 4 * 5);  // every stroke counts both its ends
    EXPECT_EQ(pen.position.x, x - 14);
    EXPECT_EQ(pen.position.y, 355);
    EXPECT_EQ(pen.colour, 9);
}

TEST(FigurePen, TopBoxIsAGreenFrameWithAYellowPeakInside) {
    Framebuffer fb(640, 480);
    const std::int64_t x = 50;
    const std::int64_t y = 60;
    PenState pen{{x, y}, 15};
    const FigureCost cost =
        draw_figure_string(fb, pen, "C2R10U10L20D10R10BU4 BL3C14E3F3BUBLL3LD BR4U");

    ColouredPixels expected;
    for (std::int64_t i = -10; i <= 10; ++i) {
        expected[{x + i, y}] = 2;
        expected[{x + i, y - 10}] = 2;
    }
    for (std::int64_t j = 1; j <= 9; ++j) {
        expected[{x - 10, y - j}] = 2;
        expected[{x + 10, y - j}] = 2;
    }
    // The peak: up-right from (x-3, y-4) to the apex (x, y-7), then down-right.
    const std::pair<std::int64_t, std::int64_t> yellow[] = {
        {-3, -4}, {-2, -5}, {-1, -6}, {0, -7},  {1, -6}, {2, -5}, {3, -4},  // peak
        {1, -5},  {0, -5},  {-1, -5}, {-2, -4},                             // crossbar, left foot
        {2, -4},                                                            // right foot
    };
    for (const auto& [dx, dy] : yellow) expected[{x + dx, y + dy}] = 14;
    EXPECT_EQ(lit_pixels(fb), expected);
    // B is a command of its own, so BU4 adds two to the count, as do BU and BR4.
    EXPECT_EQ(cost.commands, 23);
    EXPECT_EQ(pen.position.x, x + 2);
    EXPECT_EQ(pen.position.y, y - 5);
    EXPECT_EQ(pen.colour, 14);
}

TEST(FigurePen, LettersInEitherCaseWithBlanksAndDefaultCounts) {
    Framebuffer upper(20, 20);
    Framebuffer lower(20, 20);
    PenState a{{5, 5}, 4};
    PenState b{{5, 5}, 4};
    draw_figure_string(upper, a, "R3D2GHU");
    draw_figure_string(lower, b, " r 3 d2 g h  u ");
    EXPECT_EQ(lit_pixels(upper), lit_pixels(lower));
    // The strokes end at (8, 5), (8, 7), (7, 8), (6, 7) and (6, 6); a letter without a number
    // moves one pixel.
    EXPECT_EQ(lit_pixels(upper).size(), 4u + 2u + 1u + 1u + 1u);
    EXPECT_EQ(a.position.x, 6);
    EXPECT_EQ(a.position.y, 6);
    EXPECT_EQ(b.position.x, 6);
    EXPECT_EQ(b.position.y, 6);
}

TEST(FigurePen, BlankMoveOnlyAppliesToTheNextMove) {
    Framebuffer fb(20, 20);
    PenState pen{{2, 2}, 3};
    const FigureCost cost = draw_figure_string(fb, pen, "BR5D1");
    // The blank move leaves (2, 2) dark; (7, 2) is lit because D1 draws its own start.
    EXPECT_EQ(lit_pixels(fb), (ColouredPixels{{{7, 2}, 3}, {{7, 3}, 3}}));
    EXPECT_EQ(cost.pixels, 2);
    EXPECT_EQ(cost.commands, 3);
}

TEST(FigurePen, ColourCommandChangesTheDrawingColour) {
    Framebuffer fb(20, 20);
    PenState pen{{0, 0}, 15};
    draw_figure_string(fb, pen, "C4R1c12D1");
    // R1 lights (1, 0) in colour 4, then D1 starts on that pixel and repaints it in 12.
    EXPECT_EQ(lit_pixels(fb), (ColouredPixels{{{0, 0}, 4}, {{1, 0}, 12}, {{1, 1}, 12}}));
    EXPECT_EQ(pen.colour, 12);
}

TEST(FigurePen, UnknownCharactersAreSkipped) {
    Framebuffer fb(20, 20);
    PenState pen{{1, 1}, 6};
    const FigureCost cost = draw_figure_string(fb, pen, "X;R2Z!");
    EXPECT_EQ(lit_pixels(fb), (ColouredPixels{{{1, 1}, 6}, {{2, 1}, 6}, {{3, 1}, 6}}));
    EXPECT_EQ(cost.commands, 1);
}

TEST(FigurePen, HugeCountsSaturateAndAreClipped) {
    Framebuffer fb(64, 48);
    PenState pen{{10, 10}, 1};
    const FigureCost cost = draw_figure_string(fb, pen, "R99999999999999999999999D3");
    EXPECT_EQ(cost.pixels, 54);  // x 10..63 of row 10; the down stroke is off screen
    // The position is held at the limit instead of overflowing, and it moves that far even though
    // the drawing stops at the screen edge.
    EXPECT_EQ(pen.position.x, far_pixel_limit);
    EXPECT_EQ(pen.position.y, 13);
    const FigureCost back = draw_figure_string(fb, pen, "BH99999999999999 BF99999999999999 G999");
    EXPECT_EQ(back.pixels, 0);
}

TEST(FigurePen, DiagonalsGoTheirFourWays) {
    struct Case {
        const char* figure;
        std::int64_t end_x, end_y;
    };
    const Case cases[] = {{"E2", 12, 8}, {"F2", 12, 12}, {"G2", 8, 12}, {"H2", 8, 8}};
    for (const Case& c : cases) {
        Framebuffer fb(20, 20);
        PenState pen{{10, 10}, 7};
        EXPECT_EQ(draw_figure_string(fb, pen, c.figure).pixels, 3) << c.figure;
        EXPECT_EQ(pen.position.x, c.end_x) << c.figure;
        EXPECT_EQ(pen.position.y, c.end_y) << c.figure;
        // The midpoint proves a true diagonal: E2 from (10, 10) to (12, 8) must light (11, 9).
        EXPECT_EQ(fb.at(int((10 + c.end_x) / 2), int((10 + c.end_y) / 2)), 7) << c.figure;
    }
}

}  // namespace
}  // namespace bkt
