// Compiled figures against the figure-string reader: the same pixels, the same
// pen afterwards and the same cost, wherever the pen stands.
#include "machine/compiled_figure.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "machine/figure_cache.h"
#include "machine/figure_pen.h"

namespace bkt {
namespace {

constexpr std::int64_t far = far_pixel_limit;

const char* const figures[] = {
    // The game's own.
    "R14 F4H4G4E4 L28F4H4G4E4 ",
    "C2R10U10L20D10R10BU4 BL3C14E3F3BUBLL3LD BR4U",
    "C14 L2U2R2FG BD C0L3U3LD3LU3LD3",
    "C12R3 C4R2 C7U1R1L4 C4L2 C12U2 C4L1D4 C9D4R3H1L1U3R1D2 C4BU5UBU C14U1 C6L2D1BR C14R1 BD10 "
    "C0L2DR3DL3R3U2RU2LUR4U L4UR4URU2L4UR4UL5UR5UL7UR2UL2 L1D2BD3BR3D1",
    // No colour command: the pen's colour; B before a colour command; B at the end.
    "r3d3l3u3",
    "BC5R4 D2",
    "R2B",
    "C",
    "C18 E2 c0 h2",
    // Unknown characters and stray digits are skipped; blanks between letter and count.
    "X12R3 Z 9 D 4",
    // Counts past the screen and past the far limit, drawn and moved.
    "R400 D300",
    "BU99999999999999 BD99999999999999 R3",
    "BR1099511627776 L1099511627776 D2",
    "G99999999999999999999",
    "",
};

const PixelPoint pens[] = {
    {160, 100}, {0, 0},     {319, 199}, {2, 100},   {317, 3},   {160, 198},
    {-5, 50},   {400, -40}, {far, far}, {-far, 10}, {10, -far},
};

struct Drawn {
    std::vector<std::uint8_t> pixels;
    PenState pen;
    FigureCost cost;
};

Drawn drawn(const PenState& start, std::string_view figure, bool compiled) {
    Framebuffer fb(320, 200);
    fb.fill(1);
    PenState pen = start;
    const FigureCost cost =
        compiled ? CompiledFigure(figure).draw(fb, pen) : draw_figure_string(fb, pen, figure);
    return {std::vector<std::uint8_t>(fb.pixels().begin(), fb.pixels().end()), pen, cost};
}

TEST(CompiledFigure, DrawsAndCostsExactlyWhatTheReaderDoes) {
    for (const char* figure : figures)
        for (const PixelPoint& at : pens)
            for (std::uint8_t colour : {std::uint8_t(15), std::uint8_t(4)}) {
                SCOPED_TRACE(std::string(figure) + " at " + std::to_string(at.x) + "," +
                             std::to_string(at.y));
                const PenState start{at, colour};
                const Drawn expected = drawn(start, figure, false);
                const Drawn actual = drawn(start, figure, true);
                ASSERT_EQ(actual.pixels, expected.pixels);
                EXPECT_EQ(actual.pen.position.x, expected.pen.position.x);
                EXPECT_EQ(actual.pen.position.y, expected.pen.position.y);
                EXPECT_EQ(actual.pen.colour, expected.pen.colour);
                EXPECT_EQ(actual.cost.commands, expected.cost.commands);
                EXPECT_EQ(actual.cost.pixels, expected.cost.pixels);
            }
}

// Overdrawn pixels count each time they are written, as the reader counts them.
TEST(CompiledFigure, CountsOverdrawnPixelsEveryTime) {
    Framebuffer fb(320, 200);
    PenState pen{{50, 50}, 7};
    const FigureCost cost = CompiledFigure("R4L4R4").draw(fb, pen);
    EXPECT_EQ(cost.pixels, 15);
    EXPECT_EQ(cost.commands, 3);
}

// The cache tells texts apart by their whole content, and past its capacity
// still draws every figure right.
TEST(FigureCache, DrawsEachTextAsTheReaderDoes) {
    FigureCache cache;
    std::vector<std::string> texts = {"R5", "D5", "R5", "C3R5", "C4R5", "C3R5"};
    for (std::size_t i = 0; i < FigureCache::capacity + 10; ++i)
        texts.push_back("R" + std::to_string(i % (FigureCache::capacity + 5)) + "D1");
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        Framebuffer expected_fb(320, 200), actual_fb(320, 200);
        PenState expected_pen{{100, 100}, 9}, actual_pen{{100, 100}, 9};
        const FigureCost expected = draw_figure_string(expected_fb, expected_pen, text);
        const FigureCost actual = cache.draw(actual_fb, actual_pen, text);
        ASSERT_TRUE(std::equal(actual_fb.pixels().begin(), actual_fb.pixels().end(),
                               expected_fb.pixels().begin()));
        EXPECT_EQ(actual_pen.position.x, expected_pen.position.x);
        EXPECT_EQ(actual_pen.colour, expected_pen.colour);
        EXPECT_EQ(actual.pixels, expected.pixels);
        EXPECT_EQ(actual.commands, expected.commands);
    }
}

}  // namespace
}  // namespace bkt
