#pragma once
#include <string>

#include "machine/font.h"
#include "machine/framebuffer.h"
#include "machine/screen_mode.h"

namespace bkt {

// One UTF-8 line per text row, every line the full width. A cell that holds one
// glyph of `font` in one colour on colour 0 shows that glyph, an all-0 cell a
// blank, anything else U+2592.
std::string text_dump(const Framebuffer& framebuffer, ScreenMode mode, const Font& font);

}  // namespace bkt
