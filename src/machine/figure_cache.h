#pragma once
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "machine/compiled_figure.h"

namespace bkt {

// Compiled figures by their text, so the game's few figure strings are read
// once rather than once a pass. It holds a bounded number of texts; any more
// are compiled for the one drawing.
class FigureCache {
  public:
    static constexpr std::size_t capacity = 64;

    FigureCost draw(Framebuffer& framebuffer, PenState& pen, std::string_view figure);

  private:
    struct Entry {
        std::string text;
        CompiledFigure figure;
    };
    const CompiledFigure* find(std::string_view figure) const;

    std::vector<std::unique_ptr<Entry>> entries_;
};

}  // namespace bkt
