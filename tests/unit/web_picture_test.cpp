// The canvas's picture: every colour number becomes its palette colour.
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

}  // namespace
}  // namespace bkt
