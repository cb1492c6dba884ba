// The window's sharp pixels: area-weighted scaling of the emulated screen.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/sdl/sharp_scaler.h"

namespace bkt {
namespace {

constexpr std::uint32_t black = 0xff000000u;
constexpr std::uint32_t white = 0xffffffffu;

SharpScaler::Palette grey_palette() {
    SharpScaler::Palette palette{};
    for (std::size_t i = 0; i < palette.size(); ++i) {
        const std::uint32_t level = std::uint32_t(i * 17);
        palette[i] = 0xff000000u | level << 16 | level << 8 | level;
    }
    return palette;
}

TEST(SharpScaler, WholeMultiplesAreSquaresWithoutBlends) {
    const std::vector<AxisTap> taps = area_taps(320, 640);
    for (int o = 0; o < 640; ++o) {
        EXPECT_EQ(taps[std::size_t(o)].first, o / 2);
        EXPECT_EQ(taps[std::size_t(o)].first_weight, 256) << o;
    }
}

// 200 rows in 480: every source row covers 2.4 screen rows, and each edge
// between two rows blends exactly the one screen row it falls into, by the
// share that each side covers.
TEST(SharpScaler, EverySourcePixelCoversTheSameAreaWithinOneScreenPixel) {
    const std::vector<AxisTap> taps = area_taps(200, 480);
    std::vector<double> coverage(200, 0.0);
    int blends = 0;
    for (const AxisTap& t : taps) {
        const double share = t.first_weight / 256.0;
        coverage[std::size_t(t.first)] += share;
        if (t.first_weight != 256) {
            ++blends;
            EXPECT_EQ(t.second, t.first + 1);
            coverage[std::size_t(t.second)] += 1.0 - share;
        }
    }
    for (int row = 0; row < 200; ++row) EXPECT_NEAR(coverage[std::size_t(row)], 2.4, 0.01) << row;
    // 199 edges; those at whole screen rows (every fifth: 2.4 x 5 = 12) blend nothing.
    EXPECT_EQ(blends, 199 - 199 / 5);
    // The edge after source row 17 lies at 43.2: screen row 43 is 0.2 of row 17.
    EXPECT_EQ(taps[43].first, 17);
    EXPECT_EQ(taps[43].first_weight, 51);
}

TEST(SharpScaler, ScalingDownStaysWithinTheSource) {
    for (const auto& [source, output] :
         {std::pair{640, 320}, std::pair{480, 241}, std::pair{3, 1}}) {
        const std::vector<AxisTap> taps = area_taps(source, output);
        ASSERT_EQ(int(taps.size()), output);
        for (const AxisTap& t : taps) {
            EXPECT_GE(t.first, 0);
            EXPECT_LT(t.second, source);
            EXPECT_GE(t.second, t.first);
            EXPECT_GT(t.first_weight, 0);
            EXPECT_LE(t.first_weight, 256);
        }
    }
}

TEST(SharpScaler, MixesColoursByShare) {
    EXPECT_EQ(mix_colours(white, black, 256), white);
    EXPECT_EQ(mix_colours(white, black, 0), black);
    EXPECT_EQ(mix_colours(0xff102030u, 0xff302010u, 128), 0xff202020u);
    EXPECT_EQ(mix_colours(0x00ffffffu, 0x00000000u, 64) >> 24, 0xffu);  // always opaque
}

// A 2x2 screen of one white pixel in 5x5: the white covers 2.5 x 2.5 pixels.
TEST(SharpScaler, DrawsTheBlendedPicture) {
    SharpScaler scaler;
    scaler.resize(2, 2, 5, 5);
    const std::vector<std::uint8_t> screen = {15, 0, 0, 0};
    const OutputRect all = scaler.changed_rect(screen, false);
    ASSERT_EQ(all, (OutputRect{0, 0, 5, 5}));
    std::vector<std::uint32_t> out(25, 0);
    scaler.draw(screen, grey_palette(), all, out.data(), 5);
    EXPECT_EQ(out[0], white);
    EXPECT_EQ(out[1], white);
    EXPECT_EQ(out[2], 0xff7f7f7fu);  // half white across
    EXPECT_EQ(out[3], black);
    EXPECT_EQ(out[2 * 5 + 0], 0xff7f7f7fu);  // half white down
    EXPECT_EQ(out[2 * 5 + 2], 0xff3f3f3fu);  // a quarter white
    EXPECT_EQ(out[4 * 5 + 4], black);
}

TEST(SharpScaler, RedrawsOnlyWhatAChangedPixelReaches) {
    SharpScaler scaler;
    scaler.resize(320, 200, 640, 480);
    std::vector<std::uint8_t> screen(320 * 200, 0);
    std::vector<std::uint32_t> picture(640 * 480, 0);
    scaler.draw(screen, grey_palette(), scaler.changed_rect(screen, false), picture.data(), 640);
    EXPECT_TRUE(scaler.changed_rect(screen, false).empty());
    EXPECT_EQ(scaler.changed_rect(screen, true), (OutputRect{0, 0, 640, 480}));

    screen[std::size_t(17) * 320 + 100] = 15;  // source row 17 covers screen rows 40.8 to 43.2
    const OutputRect changed = scaler.changed_rect(screen, false);
    EXPECT_EQ(changed, (OutputRect{200, 40, 2, 4}));
    std::vector<std::uint32_t> part(std::size_t(changed.width * changed.height), 0);
    scaler.draw(screen, grey_palette(), changed, part.data(), changed.width);
    EXPECT_EQ(part[0], mix_colours(black, white, 205));     // row 40: 0.2 white
    EXPECT_EQ(part[2], white);                              // row 41
    EXPECT_EQ(part[3 * 2], mix_colours(white, black, 51));  // row 43: 0.2 white
    EXPECT_TRUE(scaler.changed_rect(screen, false).empty());
}

}  // namespace
}  // namespace bkt
