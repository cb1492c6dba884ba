#pragma once
#include <cstdint>

namespace bkt {

// The three screen modes of the emulated PC.
enum class ScreenMode : std::uint8_t { text_80x25, graphics_640x480, graphics_320x200 };

struct ModeGeometry {
    int width_px;
    int height_px;
    int columns;
    int rows;
    int cell_width_px;
    int cell_height_px;
    int scroll_bottom_row;  // rows 1..scroll_bottom_row scroll; rows below stay put
};

constexpr ModeGeometry mode_geometry(ScreenMode mode) {
    switch (mode) {
        case ScreenMode::text_80x25:
            return {640, 400, 80, 25, 8, 16, 24};
        case ScreenMode::graphics_640x480:
            return {640, 480, 80, 30, 8, 16, 29};
        case ScreenMode::graphics_320x200:
            return {320, 200, 40, 25, 8, 8, 24};
    }
    return {640, 400, 80, 25, 8, 16, 24};
}

}  // namespace bkt
