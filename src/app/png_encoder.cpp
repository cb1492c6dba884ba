// PNG encoding through the header-only stb_image_write, which builds the same
// for the desktop and the browser.
#include "app/png_encoder.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO  // only the encoder: the caller writes the file
#include <stb_image_write.h>

namespace bkt {
namespace {

void append_bytes(void* context, void* data, int size) {
    auto& bytes = *static_cast<std::vector<std::uint8_t>*>(context);
    const auto* first = static_cast<const std::uint8_t*>(data);
    bytes.insert(bytes.end(), first, first + size);
}

}  // namespace

std::vector<std::uint8_t> png_file_bytes(int width, int height,
                                         const std::vector<std::uint8_t>& rgb) {
    constexpr int channels = 3;
    std::vector<std::uint8_t> bytes;
    if (width <= 0 || height <= 0 ||
        rgb.size() != std::size_t(width) * std::size_t(height) * channels)
        return bytes;
    if (!stbi_write_png_to_func(append_bytes, &bytes, width, height, channels, rgb.data(),
                                width * channels))
        bytes.clear();
    return bytes;
}

}  // namespace bkt
