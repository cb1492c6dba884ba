#include "platform/web/rgba_picture.h"

#include "machine/palette.h"

namespace bkt {

void fill_rgba_picture(const Framebuffer& framebuffer, std::vector<std::uint8_t>& rgba) {
    constexpr std::uint8_t opaque = 255;
    const auto pixels = framebuffer.pixels();
    rgba.resize(pixels.size() * 4);
    std::uint8_t* out = rgba.data();
    for (const std::uint8_t colour : pixels) {
        const Rgb& rgb = default_palette[colour & 0x0f];
        out[0] = rgb.r;
        out[1] = rgb.g;
        out[2] = rgb.b;
        out[3] = opaque;
        out += 4;
    }
}

}  // namespace bkt
