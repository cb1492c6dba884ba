#pragma once

namespace bkt {

// How the window scales the emulated screen up to its 4:3 picture.
enum class PixelStyle {
    sharp,    // whole-multiple squares, smoothed only where a pixel edge falls between
              // two screen pixels: every pixel the same size, edges crisp
    nearest,  // plain nearest neighbour: crisp but uneven sizes
    linear,   // plain linear filtering: even but blurred
};

}  // namespace bkt
