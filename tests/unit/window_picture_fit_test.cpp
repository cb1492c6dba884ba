// The window's picture: the largest centred 4:3 rectangle, black bars around it.
#include <gtest/gtest.h>

#include "platform/sdl/picture_fit.h"

namespace bkt {
namespace {

struct FitCase {
    int output_width_px, output_height_px;
    PictureRect expected;
};

TEST(PictureFit, FillsTheOutputAt4To3WithCentredBars) {
    const FitCase cases[] = {
        {640, 480, {0, 0, 640, 480}},        // the first window size
        {1280, 960, {0, 0, 1280, 960}},      // scale 2
        {1920, 1080, {240, 0, 1440, 1080}},  // wide screen: bars left and right
        {640, 800, {0, 160, 640, 480}},      // tall window: bars above and below
        {641, 480, {0, 0, 640, 480}},        // an odd pixel left over stays black
        {1000, 1, {499, 0, 1, 1}},          {0, 0, {0, 0, 0, 0}},  // minimised
    };
    for (const FitCase& c : cases) {
        EXPECT_EQ(fit_picture_4_3(c.output_width_px, c.output_height_px), c.expected)
            << c.output_width_px << "x" << c.output_height_px;
    }
}

TEST(PictureFit, NeverLeavesTheOutput) {
    for (int width = 1; width < 300; width += 7) {
        for (int height = 1; height < 300; height += 11) {
            const PictureRect p = fit_picture_4_3(width, height);
            EXPECT_GE(p.x, 0);
            EXPECT_GE(p.y, 0);
            EXPECT_LE(p.x + p.width, width);
            EXPECT_LE(p.y + p.height, height);
            // One side is always filled completely.
            EXPECT_TRUE(p.width == width || p.height == height) << width << "x" << height;
        }
    }
}

}  // namespace
}  // namespace bkt
