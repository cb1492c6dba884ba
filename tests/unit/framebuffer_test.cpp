/*
 * Checks the drawing operations of the framebuffer by the pixels they leave and the pixel counts
 * they return. Lines are compared with a plain Bresenham walk that visits each step, on screen or
 * off, and the other shapes with pixel sets or colours worked out by hand. Coordinates run far
 * past the edges, since clipping must change neither the visible pixels nor their count. One test
 * guards the repeated filling of a column: a fill may be skipped only while the column still holds
 * its colour.
 */
#include "machine/framebuffer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>
#include <set>
#include <utility>
#include <vector>

namespace bkt {
namespace {

using PixelSet = std::set<std::pair<std::int64_t, std::int64_t>>;

// Colour 0 counts as unlit, so tests that use this set draw in a nonzero colour on a fresh buffer,
// which starts as all zeros.
PixelSet lit_pixels(const Framebuffer& fb) {
    PixelSet lit;
    for (int y = 0; y < fb.height(); ++y)
        for (int x = 0; x < fb.width(); ++x)
            if (fb.at(x, y) != 0) lit.insert({x, y});
    return lit;
}

// The textbook Bresenham walk from `from` to `to` over every step, on screen or
// not: the minor axis steps when the error term becomes positive.
PixelSet reference_line(const Framebuffer& fb, PixelPoint from, PixelPoint to) {
    // On a tie the x axis leads. An exact diagonal then steps both axes each time, because the
    // error starts at m and returns to m after each step.
    const bool x_major = std::llabs(to.x - from.x) >= std::llabs(to.y - from.y);
    std::int64_t major = x_major ? from.x : from.y;
    std::int64_t minor = x_major ? from.y : from.x;
    const std::int64_t major_delta = (x_major ? to.x : to.y) - major;
    const std::int64_t minor_delta = (x_major ? to.y : to.x) - minor;
    const std::int64_t major_step = major_delta < 0 ? -1 : 1;
    const std::int64_t minor_step = minor_delta < 0 ? -1 : 1;
    const std::int64_t m = std::llabs(major_delta);
    const std::int64_t n = std::llabs(minor_delta);
    // From (0,0) to (4,1), m is 4, n is 1 and the error starts at -2. It reaches 0 at x = 1 and 2
    // at x = 2, so y steps after x = 2, giving (0,0), (1,0), (2,0), (3,1), (4,1). Drawn the other
    // way the line lights (2,1) instead of (2,0): an exact half stays on the side of the starting
    // point, so swapping the ends can change pixels.
    std::int64_t error = 2 * n - m;
    PixelSet lit;
    // The bound is inclusive so that both ends are lit; a line of zero length lights one pixel.
    for (std::int64_t i = 0; i <= m; ++i) {
        const std::int64_t x = x_major ? major : minor;
        const std::int64_t y = x_major ? minor : major;
        if (fb.contains(x, y)) lit.insert({x, y});
        // The test is strictly greater than zero; with >= an exact half would step one pixel
        // earlier and the comparison would fail.
        if (error > 0) {
            minor += minor_step;
            error -= 2 * m;
        }
        error += 2 * n;
        major += major_step;
    }
    return lit;
}

TEST(RoundToPixel, RoundsHalvesToEvenAndClampsFarValues) {
    const double far = double(far_pixel_limit);
    // Halves go to the even neighbour, so 1.5 and 2.5 both give 2. Values beyond the limit,
    // infinities included, stop at plus or minus far_pixel_limit, and NaN becomes 0.
    const std::pair<double, std::int64_t> cases[] = {
        {0.0, 0},
        {0.5, 0},
        {1.5, 2},
        {2.5, 2},
        {3.5, 4},
        {-0.5, 0},
        {-1.5, -2},
        {-2.5, -2},
        {2.4999, 2},
        {2.5001, 3},
        {-2.6, -3},
        {319.0, 319},
        {1e30, far_pixel_limit},
        {-1e30, -far_pixel_limit},
        {far + 0.5, far_pixel_limit},
        {std::numeric_limits<double>::infinity(), far_pixel_limit},
        {-std::numeric_limits<double>::infinity(), -far_pixel_limit},
        {std::numeric_limits<double>::quiet_NaN(), 0},
    };
    for (const auto& [coordinate, pixel] : cases)
        EXPECT_EQ(round_to_pixel(coordinate), pixel) << coordinate;
}

TEST(FramebufferLine, MatchesBresenhamForEverySlopeAndClipsToTheScreen) {
    // The fixed seed repeats the same trials on each run with the same standard library, so a
    // failing line can be reproduced.
    std::mt19937 random(20240601);
    // The range passes all four edges of the 23 by 17 screen, so ends fall inside and outside on
    // each side.
    std::uniform_int_distribution<std::int64_t> coordinate(-15, 40);
    for (int trial = 0; trial < 3000; ++trial) {
        Framebuffer fb(23, 17);
        // Braces evaluate their parts from left to right, so x is drawn before y and the sequence
        // of trials is well defined.
        const PixelPoint from{coordinate(random), coordinate(random)};
        const PixelPoint to{coordinate(random), coordinate(random)};
        const std::int64_t written = fb.line(from, to, 9);
        const PixelSet expected = reference_line(fb, from, to);
        ASSERT_EQ(lit_pixels(fb), expected)
            << "(" << from.x << "," << from.y << ")-(" << to.x << "," << to.y << ")";
        // The walk moves one pixel along the major axis per step and so lights no pixel twice; the
        // size of the set is the exact number to be written.
        ASSERT_EQ(written, std::int64_t(expected.size()));
    }
}

TEST(FramebufferLine, FarEndsDrawOnlyTheCrossingPartExactly) {
    struct Case {
        PixelPoint from, to;
    };
    // The ends are up to 2.3 million pixels apart, which the reference can still walk. The error
    // term at the point where the line enters the screen must match the full walk exactly, or the
    // minor steps come at the wrong places.
    const Case cases[] = {
        {{-1'000'000, 0}, {1'000'000, 3}},  // shallow: the slope barely moves on screen
        {{700, -500'000}, {-60, 600'000}},  // steep, right to left
        {{-300'000, 479}, {2'000'000, -5}},
    };
    for (const Case& c : cases) {
        Framebuffer fb(640, 480);
        const std::int64_t written = fb.line(c.from, c.to, 2);
        const PixelSet expected = reference_line(fb, c.from, c.to);
        EXPECT_EQ(lit_pixels(fb), expected);
        EXPECT_EQ(written, std::int64_t(expected.size()));
    }
}

TEST(FramebufferLine, HugeCoordinatesCostOnlyTheirVisiblePixels) {
    const std::int64_t far = far_pixel_limit;
    Framebuffer fb(640, 480);
    EXPECT_EQ(fb.line({-far, 7}, {far, 7}, 3), 640);
    EXPECT_EQ(fb.at(0, 7), 3);
    EXPECT_EQ(fb.at(639, 7), 3);

    Framebuffer diagonal(640, 480);
    // The height limits this line: x equals y, so it leaves the screen after row 479 although
    // there are 640 columns.
    EXPECT_EQ(diagonal.line({-far, -far}, {far, far}, 5), 480);
    for (int i = 0; i < 480; ++i) EXPECT_EQ(diagonal.at(i, i), 5) << i;

    Framebuffer missed(640, 480);
    EXPECT_EQ(missed.line({-far, -10}, {far, -10}, 1), 0);        // above the screen
    EXPECT_EQ(missed.line({-far, far}, {far, far - 700}, 1), 0);  // passes far below
    EXPECT_EQ(missed.line({1000, 1000}, {1000, 1000}, 1), 0);
    EXPECT_TRUE(lit_pixels(missed).empty());
}

// Horizontal, vertical and diagonal lines in all eight directions, from inside,
// across and outside each edge: the same pixels and count as Bresenham's walk.
TEST(FramebufferLine, StraightLinesMatchBresenhamAcrossEveryEdge) {
    const PixelPoint directions[] = {{1, 0}, {-1, 0}, {0, 1},  {0, -1},
                                     {1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
    // 22 and 16 are the last column and row, 23 is the first column outside, and -1 is just before
    // either edge. A length of 0 gives a single point, on screen or off.
    const std::int64_t starts[] = {-30, -1, 0, 5, 16, 22, 23, 40};
    const std::int64_t lengths[] = {0, 1, 7, 25, 60};
    for (const PixelPoint& d : directions)
        for (std::int64_t x : starts)
            for (std::int64_t y : starts)
                for (std::int64_t n : lengths) {
                    Framebuffer fb(23, 17);
                    const PixelPoint from{x, y};
                    // A line of length n covers n + 1 pixels, since both ends belong to it.
                    const PixelPoint to{x + d.x * n, y + d.y * n};
                    const std::int64_t written = fb.line(from, to, 6);
                    const PixelSet expected = reference_line(fb, from, to);
                    ASSERT_EQ(lit_pixels(fb), expected)
                        << "(" << x << "," << y << ") step (" << d.x << "," << d.y << ") x" << n;
                    ASSERT_EQ(written, std::int64_t(expected.size()));
                }
}

TEST(FramebufferLine, IncludesBothEnds) {
    Framebuffer fb(8, 8);
    EXPECT_EQ(fb.line({3, 3}, {3, 3}, 4), 1);
    EXPECT_EQ(fb.line({1, 6}, {5, 6}, 4), 5);
    EXPECT_EQ(lit_pixels(fb), (PixelSet{{3, 3}, {1, 6}, {2, 6}, {3, 6}, {4, 6}, {5, 6}}));
}

TEST(FramebufferBox, OutlineCountsEachPixelOnceAndLeavesTheInside) {
    Framebuffer fb(10, 10);
    // The corners may come in any order. A box 5 wide and 3 high has two rows of 5 and two sides
    // of 1 between them, 12 pixels; counting the corners with the sides as well would give 16.
    EXPECT_EQ(fb.box_outline({6, 5}, {2, 3}, 7), 12);  // 5 wide, 3 high
    EXPECT_EQ(lit_pixels(fb), (PixelSet{{2, 3},
                                        {3, 3},
                                        {4, 3},
                                        {5, 3},
                                        {6, 3},
                                        {2, 4},
                                        {6, 4},
                                        {2, 5},
                                        {3, 5},
                                        {4, 5},
                                        {5, 5},
                                        {6, 5}}));
    EXPECT_EQ(fb.at(4, 4), 0);
}

TEST(FramebufferBox, DegenerateAndClippedOutlines) {
    Framebuffer fb(10, 10);
    EXPECT_EQ(fb.box_outline({4, 4}, {4, 4}, 1), 1);
    EXPECT_EQ(fb.box_outline({1, 1}, {1, 3}, 1), 3);  // one column
    EXPECT_EQ(fb.box_outline({0, 8}, {2, 9}, 1), 6);  // two rows, no sides between
    // The top row and the right side lie off screen: 3 pixels of the bottom row
    // and 2 of the left side remain.
    EXPECT_EQ(fb.box_outline({7, -4}, {far_pixel_limit, 2}, 1), 3 + 2);
}

TEST(FramebufferBox, FilledBoxClipsAndCountsItsArea) {
    Framebuffer fb(10, 10);
    // Columns 8 to 12 and rows 8 to 30 are cut to columns 8 and 9 and rows 8 and 9, which leaves 4
    // pixels.
    EXPECT_EQ(fb.filled_box({8, 8}, {12, 30}, 6), 4);
    EXPECT_EQ(fb.filled_box({-far_pixel_limit, 0}, {1, 1}, 6), 4);
    EXPECT_EQ(fb.filled_box({11, 11}, {20, 20}, 6), 0);
    EXPECT_EQ(lit_pixels(fb),
              (PixelSet{{8, 8}, {9, 8}, {8, 9}, {9, 9}, {0, 0}, {1, 0}, {0, 1}, {1, 1}}));
    EXPECT_EQ(fb.fill(2), 100);
    EXPECT_EQ(fb.at(5, 5), 2);
}

TEST(FramebufferBox, OnePixelWideBoxIsAClippedColumn) {
    Framebuffer fb(10, 10);
    EXPECT_EQ(fb.filled_box({3, -5}, {3, 4}, 7), 5);
    // The rows are given bottom first and run past the edge; rows 8 and 9 remain.
    EXPECT_EQ(fb.filled_box({9, 12}, {9, 8}, 7), 2);
    EXPECT_EQ(lit_pixels(fb), (PixelSet{{3, 0}, {3, 1}, {3, 2}, {3, 3}, {3, 4}, {9, 8}, {9, 9}}));
}

// A tall column filled again in its colour is skipped only while nothing else
// has written over it: after each kind of write through it, filling it again
// must restore it.
TEST(FramebufferBox, AColumnFilledAgainIsRestoredAfterAnyWriteOverIt) {
    // Static storage lets the lambdas below use the glyph without capturing it, and a lambda
    // without captures is what converts to the plain function pointer in Write.
    static constexpr std::uint8_t glyph[] = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff};
    struct Write {
        const char* name;
        void (*over_column)(Framebuffer&);  // changes a pixel of column 5, rows 6 to 70
    };
    static const Write writes[] = {
        {"pixel",
         [](Framebuffer& fb) {
             fb.set_pixel({5, 20}, 3);
         }},
        {"row line",
         [](Framebuffer& fb) {
             fb.line({0, 20}, {30, 20}, 3);
         }},
        {"column line",
         [](Framebuffer& fb) {
             fb.line({5, 18}, {5, 22}, 3);
         }},
        {"diagonal",
         [](Framebuffer& fb) {
             fb.line({3, 18}, {7, 22}, 3);
         }},
        {"steep line",
         [](Framebuffer& fb) {
             fb.line({4, 10}, {6, 30}, 3);
         }},
        {"filled box",
         [](Framebuffer& fb) {
             fb.filled_box({3, 19}, {7, 21}, 3);
         }},
        {"outline",
         [](Framebuffer& fb) {
             fb.box_outline({5, 20}, {9, 25}, 3);
         }},
        {"other column",
         [](Framebuffer& fb) {
             fb.filled_box({5, 15}, {5, 40}, 3);
         }},
        {"circle",
         [](Framebuffer& fb) {
             fb.circle_radius_1({4, 20}, 3);
         }},
        {"cell", [](Framebuffer& fb) { fb.paint_cell(0, 16, glyph, 3); }},
        {"stroke",
         [](Framebuffer& fb) {
             fb.stroke_on_screen({2, 20}, 1, 0, 6, 3);
         }},
        {"fill", [](Framebuffer& fb) { fb.fill(3); }},
        {"scroll", [](Framebuffer& fb) { fb.scroll_up(0, 79, 1); }},  // row 70 takes row 71's 0
        {"blocks",
         [](Framebuffer& fb) {
             const PixelBlock block{{0, 0}, 0, 0x0303030303030303ULL, 0};
             fb.merge_blocks({2, 20}, std::span(&block, 1), 3, {0, 0, 7, 0});
         }},
    };
    for (const Write& write : writes) {
        Framebuffer fb(10, 80);
        // The second pass repeats the fill with nothing written in between. It must still report
        // 65 pixels, rows 6 to 70, whether or not it writes them again.
        for (int pass = 0; pass < 2; ++pass) EXPECT_EQ(fb.filled_box({5, 6}, {5, 70}, 15), 65);
        write.over_column(fb);
        // Makes sure the write really touched the column. If it missed, the refill below would
        // find the column intact and the test would pass without showing anything.
        bool changed = false;
        for (int y = 6; y <= 70; ++y) changed = changed || fb.at(5, y) != 15;
        EXPECT_TRUE(changed) << write.name;
        EXPECT_EQ(fb.filled_box({5, 6}, {5, 70}, 15), 65) << write.name;
        for (int y = 6; y <= 70; ++y) ASSERT_EQ(fb.at(5, y), 15) << write.name << " row " << y;
    }
}

TEST(FramebufferCircle, RadiusOneLightsTheFourNeighboursNotTheCentre) {
    Framebuffer fb(10, 10);
    EXPECT_EQ(fb.circle_radius_1({5, 5}, 12), 4);
    EXPECT_EQ(lit_pixels(fb), (PixelSet{{4, 5}, {6, 5}, {5, 4}, {5, 6}}));
    Framebuffer corner(10, 10);
    // At the corner the left and upper neighbours are off screen, so the pixels (1,0) and (0,1)
    // remain.
    EXPECT_EQ(corner.circle_radius_1({0, 0}, 12), 2);
    EXPECT_EQ(corner.circle_radius_1({-far_pixel_limit, 3}, 12), 0);
}

TEST(FramebufferPixel, SetPixelWritesOnlyOnScreen) {
    Framebuffer fb(4, 3);
    EXPECT_EQ(fb.set_pixel({3, 2}, 9), 1);
    EXPECT_EQ(fb.set_pixel({4, 2}, 9), 0);
    EXPECT_EQ(fb.set_pixel({0, -1}, 9), 0);
    EXPECT_EQ(lit_pixels(fb), (PixelSet{{3, 2}}));
}

TEST(FramebufferScroll, MovesTheWindowUpAndClearsItsBottom) {
    Framebuffer fb(3, 6);
    for (int y = 0; y < 6; ++y) fb.filled_box({0, y}, {2, y}, std::uint8_t(y + 1));
    // Rows 0..4 scroll by 2; row 5 stays.
    EXPECT_EQ(fb.scroll_up(0, 4, 2), 3 * 3);
    const std::uint8_t expected_rows[] = {3, 4, 5, 0, 0, 6};
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 3; ++x) EXPECT_EQ(fb.at(x, y), expected_rows[y]) << x << "," << y;
    EXPECT_EQ(fb.scroll_up(0, 5, 9), 0);  // further than the window: all cleared
    EXPECT_TRUE(lit_pixels(fb).empty());
}

TEST(FramebufferCell, PaintsTheWholeCellAndClipsAtTheEdge) {
    Framebuffer fb(12, 4);
    fb.fill(5);
    const std::uint8_t glyph[] = {0x81, 0x00, 0x3c};
    // The count covers the cell's unlit pixels too, since they are overwritten with 0: 3 rows of 8
    // make 24.
    EXPECT_EQ(fb.paint_cell(0, 1, glyph, 14), 24);
    EXPECT_EQ(fb.at(0, 1), 14);
    EXPECT_EQ(fb.at(1, 1), 0);
    EXPECT_EQ(fb.at(7, 1), 14);
    EXPECT_EQ(fb.at(3, 2), 0);
    EXPECT_EQ(fb.at(2, 3), 14);
    EXPECT_EQ(fb.at(1, 3), 0);
    EXPECT_EQ(fb.at(0, 0), 5);                         // above the cell
    EXPECT_EQ(fb.at(8, 1), 5);                         // right of the cell
    EXPECT_EQ(fb.paint_cell(8, 2, glyph, 14), 4 * 2);  // half the cell is off screen
}

// Every glyph row byte, painted a whole row at a time, lights exactly its bits,
// in the cell's colour, over whatever was there; nothing beside the cell moves.
TEST(FramebufferCell, EveryRowByteLightsItsBitsLeftmostFirst) {
    // Row b of this 256-row glyph is the byte b, so one cell covers all possible row bytes.
    // Painted at (8,2) it takes columns 8 to 15 and rows 2 to 257, and the lines just outside must
    // keep colour 3.
    std::vector<std::uint8_t> glyph(256);
    for (int b = 0; b < 256; ++b) glyph[std::size_t(b)] = std::uint8_t(b);
    Framebuffer fb(24, 260);
    fb.fill(3);
    EXPECT_EQ(fb.paint_cell(8, 2, glyph, 12), 256 * 8);
    for (int b = 0; b < 256; ++b)
        for (int column = 0; column < 8; ++column) {
            const bool lit = (b >> (7 - column)) & 1;
            ASSERT_EQ(fb.at(8 + column, 2 + b), lit ? 12 : 0) << b << " " << column;
        }
    for (int y = 0; y < 260; ++y) {
        EXPECT_EQ(fb.at(7, y), 3);
        EXPECT_EQ(fb.at(16, y), 3);
    }
    EXPECT_EQ(fb.at(8, 1), 3);
    EXPECT_EQ(fb.at(8, 258), 3);
}

// Cells reaching past any edge write and count only their on-screen pixels.
TEST(FramebufferCell, CellsPastAnEdgeWriteOnlyTheirVisiblePart) {
    const std::uint8_t glyph[] = {0xff, 0x81, 0xff, 0x81};
    // At (-3,1) columns 0 to 4 of four rows remain, 20 pixels; at (-5,-3) three pixels of one row;
    // at (-8,0) the cell ends just before column 0 and nothing is written.
    const std::pair<int, int> corners[] = {{-3, 1}, {6, 1}, {2, -2}, {2, 4}, {-8, 0}, {-5, -3}};
    for (const auto& [left, top] : corners) {
        Framebuffer fb(10, 6);
        fb.fill(1);
        std::int64_t expected_written = 0;
        const std::int64_t written = fb.paint_cell(left, top, glyph, 9);
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 10; ++x) {
                const int row = y - top, column = x - left;
                // Outside the cell the fill colour 1 must survive. Inside it unlit pixels become
                // 0, so a pixel that was skipped can be told from one painted dark.
                if (row < 0 || row >= 4 || column < 0 || column >= 8) {
                    ASSERT_EQ(fb.at(x, y), 1) << left << "," << top;
                    continue;
                }
                ++expected_written;
                const bool lit = (glyph[row] >> (7 - column)) & 1;
                ASSERT_EQ(fb.at(x, y), lit ? 9 : 0) << left << "," << top;
            }
        EXPECT_EQ(written, expected_written) << left << "," << top;
    }
}

}  // namespace
}  // namespace bkt
