#pragma once
#include <cstdint>
#include <vector>

#include "machine/framebuffer.h"

namespace bkt {

// The screen as a canvas takes it: 4 bytes a pixel (red, green, blue, opaque
// alpha) in the default palette, rows top to bottom.
void fill_rgba_picture(const Framebuffer& framebuffer, std::vector<std::uint8_t>& rgba);

}  // namespace bkt
