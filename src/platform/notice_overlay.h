#pragma once
#include <cstdint>
#include <span>
#include <string_view>

#include "machine/screen_mode.h"

namespace bkt {

// Lays `text` over a copy of the emulated screen (`pixels`, colour numbers row
// by row, of the size `mode` has): wrapped to the mode's width one cell in
// from each side, in white on a black band across the bottom rows, which the
// battle leaves empty. Only a host's copy is drawn on, never the game's own
// screen, so the trace and the game's pixels stay as they are.
void lay_notice_over(std::span<std::uint8_t> pixels, ScreenMode mode, std::string_view text);

}  // namespace bkt
