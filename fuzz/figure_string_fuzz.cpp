// Any figure string, however long its counts, draws in bounded time and never
// writes outside the framebuffer; drawn compiled, it gives exactly the pixels,
// pen and cost of the reader.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "machine/compiled_figure.h"
#include "machine/figure_pen.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view figure(reinterpret_cast<const char*>(data), size);
    for (const bkt::PixelPoint start : {bkt::PixelPoint{160, 100}, bkt::PixelPoint{3, 196}}) {
        bkt::Framebuffer read_fb(320, 200), compiled_fb(320, 200);
        bkt::PenState read_pen{start, 15}, compiled_pen{start, 15};
        const bkt::FigureCost read = bkt::draw_figure_string(read_fb, read_pen, figure);
        const bkt::FigureCost compiled =
            bkt::CompiledFigure(figure).draw(compiled_fb, compiled_pen);
        const bool same = std::equal(read_fb.pixels().begin(), read_fb.pixels().end(),
                                     compiled_fb.pixels().begin()) &&
                          read.pixels == compiled.pixels && read.commands == compiled.commands &&
                          read_pen.position.x == compiled_pen.position.x &&
                          read_pen.position.y == compiled_pen.position.y &&
                          read_pen.colour == compiled_pen.colour;
        if (!same) std::abort();
    }
    return 0;
}
