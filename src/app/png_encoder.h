#pragma once
#include <cstdint>
#include <vector>

namespace bkt {

// The bytes of a PNG file of an 8-bit RGB picture (rows top to bottom, three
// bytes a pixel); empty when the picture has no pixels or cannot be encoded.
std::vector<std::uint8_t> png_file_bytes(int width, int height,
                                         const std::vector<std::uint8_t>& rgb);

}  // namespace bkt
