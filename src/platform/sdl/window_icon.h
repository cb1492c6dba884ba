#pragma once
#include <string_view>

#include "platform/sdl/sdl_handles.h"

namespace bkt {

// The window's icon: a figure string drawn with the emulated PC's figure pen
// in the default palette, cropped to what it drew, scaled up in whole pixels
// and centred on a transparent square. Null when the figure draws nothing.
sdl::SurfaceHandle make_window_icon(std::string_view figure);

}  // namespace bkt
