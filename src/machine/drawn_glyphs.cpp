// Shapes computed row by row for any cell height, so the same code serves the
// 8-row and the 16-row font.
#include "machine/drawn_glyphs.h"

#include <algorithm>
#include <cstdlib>

namespace bkt {
namespace {

// Columns 0 to 6 hold a glyph's ink; column 7 keeps neighbouring cells apart.
constexpr int ink_width = 7;

std::uint8_t columns(int first, int last) {  // bits for columns first..last
    std::uint8_t bits = 0;
    for (int c = std::max(first, 0); c <= std::min(last, 7); ++c) bits |= std::uint8_t(0x80 >> c);
    return bits;
}

// How far a sideways triangle reaches into the cell on `row` (-1: not at all).
// It grows from one pixel at its top and bottom to the full ink width in the
// middle row.
int sideways_reach(int row, int height) {
    const int half = (height * 5 + 8) / 16;  // 3 rows for 8, 5 for 16
    const int distance = std::abs(row - (height / 2 - 1));
    if (half <= 0 || distance > half) return -1;
    return (ink_width - 1) * (half - distance) / half;
}

// How far an upright triangle spreads either side of column 3 on `row` (-1: not
// at all): 1, 3, 5 and 7 pixels wide, each width on height/8 rows.
int upright_spread(int row, int height, bool pointing_up) {
    const int rows_per_step = std::max(height / 8, 1);
    const int top = height / 2 - 2 * rows_per_step;
    const int offset = row - top;
    if (offset < 0 || offset >= 4 * rows_per_step) return -1;
    return (pointing_up ? offset : 4 * rows_per_step - 1 - offset) / rows_per_step;
}

std::uint8_t right_triangle(int row, int height) {
    const int reach = sideways_reach(row, height);
    return reach < 0 ? 0 : columns(0, reach);
}

std::uint8_t left_triangle(int row, int height) {
    const int reach = sideways_reach(row, height);
    return reach < 0 ? 0 : columns(ink_width - 1 - reach, ink_width - 1);
}

std::uint8_t up_triangle(int row, int height) {
    const int spread = upright_spread(row, height, true);
    return spread < 0 ? 0 : columns(3 - spread, 3 + spread);
}

std::uint8_t down_triangle(int row, int height) {
    const int spread = upright_spread(row, height, false);
    return spread < 0 ? 0 : columns(3 - spread, 3 + spread);
}

std::uint8_t light_shade(int row, int) {
    return row % 2 ? 0x88 : 0x22;
}
std::uint8_t medium_shade(int row, int) {
    return row % 2 ? 0xaa : 0x55;
}
std::uint8_t dark_shade(int row, int) {
    return row % 2 ? 0x77 : 0xdd;
}
std::uint8_t full_block(int, int) {
    return 0xff;
}
std::uint8_t upper_half(int row, int height) {
    return row < height / 2 ? 0xff : 0x00;
}
std::uint8_t lower_half(int row, int height) {
    return row < height / 2 ? 0x00 : 0xff;
}
std::uint8_t left_half(int, int) {
    return 0xf0;
}
std::uint8_t right_half(int, int) {
    return 0x0f;
}

struct Shape {
    char32_t character;
    std::uint8_t (*row_bits)(int row, int height);
};

constexpr Shape shapes[] = {
    {U'►', right_triangle}, {U'◄', left_triangle}, {U'▲', up_triangle}, {U'▼', down_triangle},
    {U'░', light_shade},    {U'▒', medium_shade},  {U'▓', dark_shade},  {U'█', full_block},
    {U'▀', upper_half},     {U'▄', lower_half},    {U'▌', left_half},   {U'▐', right_half},
};

}  // namespace

std::optional<std::array<std::uint8_t, 16>> drawn_glyph(char32_t character, int height_px) {
    for (const Shape& shape : shapes) {
        if (shape.character != character) continue;
        std::array<std::uint8_t, 16> rows{};
        for (int row = 0; row < std::min(height_px, 16); ++row)
            rows[std::size_t(row)] = shape.row_bits(row, height_px);
        return rows;
    }
    return std::nullopt;
}

}  // namespace bkt
