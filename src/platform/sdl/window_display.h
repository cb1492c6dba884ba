#pragma once
#include <SDL.h>

#include <cstdint>
#include <memory>
#include <string>

#include "platform/sdl/picture_fit.h"
#include "platform/pixel_style.h"
#include "platform/sdl/sdl_handles.h"
#include "platform/sdl/sharp_scaler.h"
#include "platform/sdl/window_host.h"
#include "platform/sdl/window_mailbox.h"

namespace bkt {

// The game's window: shows the emulated screen as a 4:3 picture filling the
// window, centred with black bars where the window's shape differs, scaled in
// the chosen pixel style. Lives on the window's thread.
class WindowDisplay {
  public:
    // Opens the window; nullptr and a message when there is no display.
    static std::unique_ptr<WindowDisplay> open(const WindowOptions& options, std::string& error);

    WindowDisplay() = default;  // use open()
    WindowDisplay(const WindowDisplay&) = delete;
    WindowDisplay& operator=(const WindowDisplay&) = delete;

    // Shows a new picture of the screen.
    void show(const FrameCopy& frame);
    // Draws the last picture again (the window was uncovered, resized, switched).
    void redraw() { draw_picture(true); }
    void toggle_fullscreen();
    void hide();

    // The display's time between two pictures.
    std::int64_t refresh_interval_ns() const;
    const std::string& renderer_report() const { return renderer_report_; }

  private:
    bool create(const WindowOptions& options, std::string& error);
    bool fit_texture(int width_px, int height_px);
    void draw_picture(bool redraw_all);
    bool draw_sharp(const PictureRect& picture, bool redraw_all);
    bool draw_scaled_by_sdl();
    void show_pointer_as_mode_needs();

    sdl::Subsystem video_{SDL_INIT_VIDEO};
    sdl::WindowHandle window_;
    sdl::RendererHandle renderer_;
    // Streaming: the picture's size for sharp pixels (scaled here), else the
    // screen's size (scaled by SDL).
    sdl::TextureHandle texture_;
    int texture_width_px_ = 0;
    int texture_height_px_ = 0;
    PixelStyle style_ = PixelStyle::sharp;
    SharpScaler sharp_;
    FrameCopy frame_;            // the picture shown, for drawing it again
    int windowed_width_px_ = 0;  // the window's size before it went full screen
    int windowed_height_px_ = 0;
    std::string renderer_report_;
};

}  // namespace bkt
