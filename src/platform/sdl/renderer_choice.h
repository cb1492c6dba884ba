#pragma once
#include <SDL.h>

#include <string>

#include "platform/sdl/sdl_handles.h"

namespace bkt {

struct RendererChoice {
    sdl::RendererHandle renderer;  // null when none could be made
    std::string name;              // SDL's name for it
    std::string why;
};

// An accelerated renderer where the GPU is real; SDL's software renderer where
// there is no GPU device, no accelerated renderer, or OpenGL is itself a
// software rasteriser (llvmpipe, softpipe, swrast), since the software
// renderer then costs a fraction of the CPU and memory. SDL_RENDER_DRIVER set
// by the user wins.
RendererChoice choose_renderer(SDL_Window* window);

// True for an OpenGL renderer string that names a software rasteriser.
bool is_software_rasteriser(const std::string& gl_renderer);

}  // namespace bkt
