// Any figure string, however long its counts, draws in bounded time and never
// writes outside the framebuffer.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "machine/figure_pen.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    bkt::Framebuffer framebuffer(320, 200);
    bkt::PenState pen{{160, 100}, 15};
    bkt::draw_figure_string(framebuffer, pen,
                            std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
