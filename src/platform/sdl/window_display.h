#pragma once
#include <SDL.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "machine/framebuffer.h"
#include "platform/sdl/sdl_handles.h"
#include "platform/sdl/window_host.h"

namespace bkt {

// The game's window: shows the emulated screen as a 4:3 picture filling the
// window, black bars where the window's shape differs, big square pixels.
class WindowDisplay {
  public:
    // Opens the window; nullptr and a message when there is no display.
    static std::unique_ptr<WindowDisplay> open(const WindowOptions& options, std::string& error);

    WindowDisplay() = default;  // use open()
    WindowDisplay(const WindowDisplay&) = delete;
    WindowDisplay& operator=(const WindowDisplay&) = delete;

    // Shows the framebuffer. Skips the work when neither the picture nor the
    // window has changed since the last time.
    void present(const Framebuffer& framebuffer);
    // The window needs drawing again (uncovered, resized, switched).
    void mark_dirty() { dirty_ = true; }
    void toggle_fullscreen();
    void hide();

  private:
    bool create(const WindowOptions& options, std::string& error);
    bool fit_texture(int width_px, int height_px);
    void upload(const Framebuffer& framebuffer);

    sdl::Subsystem video_{SDL_INIT_VIDEO};
    sdl::WindowHandle window_;
    sdl::RendererHandle renderer_;
    sdl::TextureHandle texture_;  // the one streaming texture, the mode's size
    int texture_width_px_ = 0;
    int texture_height_px_ = 0;
    int windowed_width_px_ = 0;  // the window's size before it went full screen
    int windowed_height_px_ = 0;
    std::vector<std::uint8_t> shown_pixels_;  // what the window shows now
    bool dirty_ = true;
};

}  // namespace bkt
