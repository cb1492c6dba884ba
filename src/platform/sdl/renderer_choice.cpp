/*
 * Decides which SDL renderer draws into a window and records the reason as text. A driver named
 * through SDL's render driver hint comes first. Otherwise /dev/dri is searched for a GPU node, an
 * accelerated renderer is created and, if it is an OpenGL one, the GL renderer string is read to
 * see whether the CPU does the drawing. That string can only be read once the renderer exists,
 * because creating it makes the context current.
 */
#include "platform/sdl/renderer_choice.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace bkt {

namespace {

constexpr unsigned gl_renderer_name = 0x1F01;  // GL_RENDERER
using GlGetString = const unsigned char* (*)(unsigned);

bool has_gpu_device() {
    std::error_code error;
    // With an error_code a missing or unreadable directory gives an empty range instead of an
    // exception, so the answer is then false.
    for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", error)) {
        const std::string name = entry.path().filename().string();
        // rfind from position 0 is a prefix test: renderD128 and card0 both count.
        if (name.rfind("renderD", 0) == 0 || name.rfind("card", 0) == 0) return true;
    }
    return false;
}

std::string renderer_name(SDL_Renderer* renderer) {
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(renderer, &info) != 0 || info.name == nullptr) return "?";
    return info.name;
}

// The OpenGL renderer string of the context the renderer just made current.
std::string gl_renderer_string() {
    auto get_string = reinterpret_cast<GlGetString>(SDL_GL_GetProcAddress("glGetString"));
    // An empty string matches no rasteriser name, so the caller then keeps the accelerated
    // renderer.
    if (get_string == nullptr) return "";
    const unsigned char* text = get_string(gl_renderer_name);
    return text ? reinterpret_cast<const char*>(text) : "";
}

RendererChoice software(SDL_Window* window, std::string why) {
    // Otherwise SDL draws the software renderer's window surface through an
    // OpenGL texture, loading the very rasteriser this choice avoids.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    RendererChoice choice;
    choice.renderer.reset(SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE));
    // Creation can fail here too; the choice then has a null renderer and an empty name, but still
    // its reason.
    if (choice.renderer) choice.name = renderer_name(choice.renderer.get());
    choice.why = std::move(why);
    return choice;
}

}  // namespace

bool is_software_rasteriser(const std::string& gl_renderer) {
    std::string lower = gl_renderer;
    // The lambda takes unsigned char because std::tolower is undefined for the negative values a
    // plain char can hold.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    for (const char* name : {"llvmpipe", "softpipe", "swrast"})
        if (lower.find(name) != std::string::npos) return true;
    return false;
}

RendererChoice choose_renderer(SDL_Window* window) {
    const char* requested = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
    if (requested != nullptr && *requested != '\0') {
        if (SDL_strcasecmp(requested, "software") == 0)
            return software(window, "SDL_RENDER_DRIVER asks for it");
        RendererChoice choice;
        // An explicit request skips the GPU and rasteriser checks, and a failure is returned as a
        // null renderer instead of falling back to software.
        choice.renderer.reset(SDL_CreateRenderer(window, -1, 0));
        if (choice.renderer) choice.name = renderer_name(choice.renderer.get());
        choice.why = "SDL_RENDER_DRIVER asks for it";
        return choice;
    }
    if (!has_gpu_device()) return software(window, "no GPU device in /dev/dri");
    RendererChoice choice;
    choice.renderer.reset(SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED));
    if (!choice.renderer) return software(window, "no accelerated renderer could start");
    choice.name = renderer_name(choice.renderer.get());
    // The prefix also covers SDL's OpenGL ES renderers, such as opengles2.
    if (choice.name.rfind("opengl", 0) == 0) {
        const std::string gl = gl_renderer_string();
        if (is_software_rasteriser(gl)) {
            // SDL refuses a second renderer on the same window, so this one goes first. The text
            // in gl is a copy and outlives the context.
            choice.renderer.reset();
            return software(window, "OpenGL is '" + gl + "', a software rasteriser");
        }
        choice.why = "accelerated, OpenGL on '" + gl + "'";
    } else {
        choice.why = "accelerated";
    }
    return choice;
}

}  // namespace bkt
