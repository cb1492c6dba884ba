/*
 * Gives the red, green and blue components for the 16 colour numbers, which index the table
 * directly; as an inline constant it is one table for all files that include it.
 */
#pragma once
#include <array>
#include <cstdint>

namespace bkt {

struct Rgb {
    std::uint8_t r, g, b;
};

// The CGA/EGA default palette for colours 0 to 15 (components 0, 85, 170, 255).
inline constexpr std::array<Rgb, 16> default_palette = {{
    {0, 0, 0},
    {0, 0, 170},
    {0, 170, 0},
    {0, 170, 170},
    {170, 0, 0},
    {170, 0, 170},
    {170, 85, 0},
    {170, 170, 170},
    {85, 85, 85},
    {85, 85, 255},
    {85, 255, 85},
    {85, 255, 255},
    {255, 85, 85},
    {255, 85, 255},
    {255, 255, 85},
    {255, 255, 255},
}};

}  // namespace bkt
