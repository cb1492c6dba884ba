// The words a screenshot of the window shows: reads a PNG of the window's
// picture of the 80x25 text screen, at any size at least the screen's (the
// window stretches it to 4:3), and prints it as text, one line a row, the way
// the game's text dump reads its own screen (each cell matched against the
// 8x16 font). Each screen pixel is read at its centre in the picture; it is
// lit when brighter than half its cell's brightest, so the blended rows of a
// stretch fall to the row that covers most of them. The graphics screens are
// read the same way when named: the battle's 320x200 (40x25 cells of 8x8) or
// 640x480 (80x30 of 8x16). Usage: picture_text IN.png [text|320x200|640x480]
#include <algorithm>
#include <cstdint>
#include <iostream>
#include <memory>
#include <string_view>
#include <utility>

#include "app/text_dump.h"
#include "machine/font.h"
#include "machine/framebuffer.h"
#include "machine/screen_mode.h"

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb_image.h>

namespace {

struct StbiFree {
    void operator()(unsigned char* pixels) const { stbi_image_free(pixels); }
};

}  // namespace

int main(int argc, char** argv) {
    const std::pair<const char*, bkt::ScreenMode> modes[] = {
        {"text", bkt::ScreenMode::text_80x25},
        {"320x200", bkt::ScreenMode::graphics_320x200},
        {"640x480", bkt::ScreenMode::graphics_640x480}};
    bkt::ScreenMode mode = bkt::ScreenMode::text_80x25;
    bool known_mode = argc == 2;
    for (const auto& [name, each] : modes)
        if (argc == 3 && std::string_view(argv[2]) == name) {
            mode = each;
            known_mode = true;
        }
    if ((argc != 2 && argc != 3) || !known_mode) {
        std::cerr << "usage: picture_text IN.png [text|320x200|640x480]\n";
        return 2;
    }
    int width_px = 0, height_px = 0, channels = 0;
    const std::unique_ptr<unsigned char, StbiFree> rgb(
        stbi_load(argv[1], &width_px, &height_px, &channels, 3));
    if (!rgb) {
        std::cerr << "picture_text: cannot read " << argv[1] << '\n';
        return 1;
    }
    const bkt::ModeGeometry geometry = bkt::mode_geometry(mode);
    bkt::Framebuffer screen(geometry.width_px, geometry.height_px);
    if (width_px < screen.width() || height_px < screen.height()) {
        std::cerr << "picture_text: the picture is " << width_px << "x" << height_px
                  << ", smaller than the screen\n";
        return 1;
    }
    const auto brightness = [&](int x, int y) {
        const int picture_x = int((x + 0.5) * width_px / screen.width());
        const int picture_y = int((y + 0.5) * height_px / screen.height());
        const unsigned char* pixel =
            rgb.get() +
            (std::size_t(picture_y) * std::size_t(width_px) + std::size_t(picture_x)) * 3;
        return std::max({pixel[0], pixel[1], pixel[2]});
    };
    for (int top = 0; top < screen.height(); top += geometry.cell_height_px)
        for (int left = 0; left < screen.width(); left += geometry.cell_width_px) {
            int brightest = 0;
            for (int y = top; y < top + geometry.cell_height_px; ++y)
                for (int x = left; x < left + geometry.cell_width_px; ++x)
                    brightest = std::max(brightest, int(brightness(x, y)));
            for (int y = top; y < top + geometry.cell_height_px; ++y)
                for (int x = left; x < left + geometry.cell_width_px; ++x)
                    if (brightest > 0 && 2 * int(brightness(x, y)) > brightest)
                        screen.set_pixel({x, y}, 15);
        }
    const bkt::Font& font = geometry.cell_height_px == 16 ? bkt::font_8x16() : bkt::font_8x8();
    std::cout << bkt::text_dump(screen, mode, font);
    return 0;
}
