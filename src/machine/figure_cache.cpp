/*
 * Draws a figure string through its compiled form: a text found by exact bytes is reused, a new
 * one is compiled and kept while there is room, and entries are never evicted, so the first 64
 * distinct texts stay.
 */
#include "machine/figure_cache.h"

#include <cstring>

namespace bkt {

const CompiledFigure* FigureCache::find(std::string_view figure) const {
    for (const std::unique_ptr<Entry>& entry : entries_) {
        const std::string& text = entry->text;
        if (text.size() == figure.size() &&
            std::memcmp(text.data(), figure.data(), figure.size()) == 0)
            return &entry->figure;
    }
    return nullptr;
}

FigureCost FigureCache::draw(Framebuffer& framebuffer, PenState& pen, std::string_view figure) {
    if (const CompiledFigure* known = find(figure)) return known->draw(framebuffer, pen);
    if (entries_.size() >= capacity) return CompiledFigure(figure).draw(framebuffer, pen);
    entries_.push_back(std::make_unique<Entry>(Entry{std::string(figure), CompiledFigure(figure)}));
    return entries_.back()->figure.draw(framebuffer, pen);
}

}  // namespace bkt
