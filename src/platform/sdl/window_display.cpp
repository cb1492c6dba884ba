/*
 * Owns the SDL window, its renderer and one streaming texture, and draws the emulated screen's
 * palette-index frames through them. open runs create, which gives up with a message at the first
 * needed step that fails. Afterwards show keeps a copy of each frame, and draw_picture fits the
 * 4:3 rectangle, fills the texture and presents it. The texture holds either pixels already scaled
 * here or the screen at its own size for SDL to scale. The kept frame is what redraw paints again
 * after a resize or a switch of mode.
 */
#include "platform/sdl/window_display.h"

#include <algorithm>
#include <array>

#include "machine/palette.h"
#include "platform/sdl/picture_fit.h"
#include "platform/sdl/renderer_choice.h"
#include "platform/sdl/window_icon.h"

namespace bkt {

namespace {

constexpr const char* window_title = "BOUNDARIUM KELVOR TIVASH";
constexpr int base_width_px = 640;
constexpr int base_height_px = 480;
constexpr int min_width_px = 320;
constexpr int min_height_px = 240;
constexpr int fallback_refresh_hz = 60;

std::array<std::uint32_t, 16> argb_palette() {
    std::array<std::uint32_t, 16> colours{};
    for (std::size_t i = 0; i < colours.size(); ++i) {
        const Rgb& rgb = default_palette[i];
        // Packs alpha, red, green and blue from the top byte down, as SDL_PIXELFORMAT_ARGB8888
        // expects: r 0x55, g 0xff, b 0x55 becomes 0xff55ff55.
        colours[i] = 0xff000000u | std::uint32_t(rgb.r) << 16 | std::uint32_t(rgb.g) << 8 | rgb.b;
    }
    return colours;
}

// Without a display SDL falls back to drivers that show nothing; such a window
// would be a silent, invisible game. They count only when asked for by name.
bool is_fallback_without_screen(const char* driver) {
    if (driver == nullptr) return true;
    // Reads the environment, not SDL's hint: the hint may hold a list of drivers made by the
    // program itself, which is no request by name.
    const char* requested = SDL_getenv("SDL_VIDEODRIVER");
    if (requested != nullptr && SDL_strcasecmp(requested, driver) == 0) return false;
    for (const char* fallback : {"offscreen", "dummy", "evdev"})
        if (SDL_strcasecmp(driver, fallback) == 0) return true;
    return false;
}

// The SDL error is shown only when DISPLAY is unset or empty; otherwise the message names the
// display that did not answer.
std::string no_window_message(const std::string& sdl_error) {
    const char* display = SDL_getenv("DISPLAY");
    if (display != nullptr && *display != '\0')
        return std::string("Cannot open display ") + display +
               ": no X server answers there. Start one or try --headless.";
    return "cannot open a window: " + sdl_error +
           ". No display was found (is DISPLAY or WAYLAND_DISPLAY set?). Try --headless.";
}

SDL_ScaleMode scale_mode(bool linear) {
    return linear ? SDL_ScaleModeLinear : SDL_ScaleModeNearest;
}

}  // namespace

std::unique_ptr<WindowDisplay> WindowDisplay::open(const WindowOptions& options,
                                                   std::string& error) {
    auto display = std::make_unique<WindowDisplay>();
    if (!display->create(options, error)) return nullptr;
    return display;
}

bool WindowDisplay::create(const WindowOptions& options, std::string& error) {
    // The video_ member started the subsystem when this object was constructed, so a driver hint
    // has to be set before open is called.
    if (!video_.ok()) {
        error = no_window_message(SDL_GetError());
        return false;
    }
    if (is_fallback_without_screen(SDL_GetCurrentVideoDriver())) {
        error = no_window_message(std::string("only the '") + SDL_GetCurrentVideoDriver() +
                                  "' video driver could start");
        return false;
    }
    style_ = options.pixels;
    // Zero and negative scales count as 1; a scale of 2 gives 1280 by 960. A window that starts in
    // full screen goes back to this size on its first toggle.
    const int scale = std::max(options.scale, 1);
    windowed_width_px_ = scale * base_width_px;
    windowed_height_px_ = scale * base_height_px;
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    window_.reset(SDL_CreateWindow(window_title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                   windowed_width_px_, windowed_height_px_, flags));
    if (!window_) {
        error = std::string("cannot open a window: ") + SDL_GetError() + ". Try --headless.";
        return false;
    }
    SDL_SetWindowMinimumSize(window_.get(), min_width_px, min_height_px);
    // The icon is optional: without one the window opens all the same.
    if (sdl::SurfaceHandle icon = make_window_icon(options.icon_figure))
        SDL_SetWindowIcon(window_.get(), icon.get());
    RendererChoice choice = choose_renderer(window_.get());
    if (!choice.renderer) {
        error = std::string("cannot open a window: ") + SDL_GetError() + ". Try --headless.";
        return false;
    }
    renderer_ = std::move(choice.renderer);
    renderer_report_ = choice.name + " (" + choice.why + ")";
    show_pointer_as_mode_needs();
    return true;
}

std::int64_t WindowDisplay::refresh_interval_ns() const {
    SDL_DisplayMode mode{};
    int refresh_hz = fallback_refresh_hz;
    const int index = SDL_GetWindowDisplayIndex(window_.get());
    // SDL reports a rate of 0 when it is unknown, which would divide by zero below. The fallback
    // of 60 Hz gives 16,666,666 ns.
    if (index >= 0 && SDL_GetCurrentDisplayMode(index, &mode) == 0 && mode.refresh_rate > 0)
        refresh_hz = mode.refresh_rate;
    return 1'000'000'000 / refresh_hz;
}

// Makes the streaming texture this size; true when it was made anew.
bool WindowDisplay::fit_texture(int width_px, int height_px) {
    if (texture_ && texture_width_px_ == width_px && texture_height_px_ == height_px) return false;
    texture_.reset(SDL_CreateTexture(renderer_.get(), SDL_PIXELFORMAT_ARGB8888,
                                     SDL_TEXTUREACCESS_STREAMING, width_px, height_px));
    // After a failed creation the sizes are 0 and the next call tries again. The result is true
    // either way, so callers must check texture_ themselves.
    texture_width_px_ = texture_ ? width_px : 0;
    texture_height_px_ = texture_ ? height_px : 0;
    return true;
}

void WindowDisplay::show(const FrameCopy& frame) {
    // The drawing code reads width times height pixels without further checks, so a 320 by 200
    // frame must bring exactly 64,000. Any other frame is dropped and the last picture stays.
    if (frame.width_px <= 0 || frame.height_px <= 0 ||
        frame.pixels.size() != std::size_t(frame.width_px) * std::size_t(frame.height_px))
        return;
    // Compared before frame_ is overwritten; a new size makes the sharp scaler start over.
    const bool new_size = frame.width_px != frame_.width_px || frame.height_px != frame_.height_px;
    frame_ = frame;
    draw_picture(new_size);
}

void WindowDisplay::draw_picture(bool redraw_all) {
    // A redraw can be asked for before the first frame has come.
    if (frame_.pixels.empty()) return;
    int output_width_px = 0;
    int output_height_px = 0;
    // The output size is in real pixels, which on a high-DPI display can be more than the window
    // size.
    SDL_GetRendererOutputSize(renderer_.get(), &output_width_px, &output_height_px);
    const PictureRect picture = fit_picture_4_3(output_width_px, output_height_px);
    if (picture.width <= 0 || picture.height <= 0) return;
    const bool ready =
        style_ == PixelStyle::sharp ? draw_sharp(picture, redraw_all) : draw_scaled_by_sdl();
    if (!ready) return;
    const SDL_Rect target{picture.x, picture.y, picture.width, picture.height};
    SDL_SetRenderDrawColor(renderer_.get(), 0, 0, 0, 255);
    // After a present the back buffer's contents are not to be relied on, so bars and picture are
    // drawn whole each time, even if little of the texture changed.
    SDL_RenderClear(renderer_.get());
    SDL_RenderCopy(renderer_.get(), texture_.get(), nullptr, &target);
    SDL_RenderPresent(renderer_.get());
}

// The texture is the picture itself: only the part the changed pixels reach is
// scaled and uploaded again.
bool WindowDisplay::draw_sharp(const PictureRect& picture, bool redraw_all) {
    // fit_texture comes first in the condition so that it runs on every call. A texture made anew
    // holds nothing of the earlier picture, so the scaler is set up again even if its own sizes
    // still match.
    if (fit_texture(picture.width, picture.height) || sharp_.output_width_px() != picture.width ||
        sharp_.output_height_px() != picture.height || redraw_all) {
        sharp_.resize(frame_.width_px, frame_.height_px, picture.width, picture.height);
    }
    if (!texture_) return false;
    const OutputRect changed = sharp_.changed_rect(frame_.pixels, false);
    // The texture still holds the right picture; true lets draw_picture present it again.
    if (changed.empty()) return true;
    const SDL_Rect area{changed.x, changed.y, changed.width, changed.height};
    void* target = nullptr;
    int pitch_bytes = 0;
    // The lock gives write-only memory that starts at the area's top left corner, not the
    // texture's, so the whole area has to be filled.
    if (SDL_LockTexture(texture_.get(), &area, &target, &pitch_bytes) != 0) return false;
    // The pitch comes in bytes but is passed in pixels: 4096 bytes are 1024 pixels.
    sharp_.draw(frame_.pixels, argb_palette(), changed, static_cast<std::uint32_t*>(target),
                pitch_bytes / int(sizeof(std::uint32_t)));
    SDL_UnlockTexture(texture_.get());
    return true;
}

// The texture is the screen at its own size; SDL scales it to the picture.
bool WindowDisplay::draw_scaled_by_sdl() {
    // The result does not matter here, since every pixel is written again on each call.
    fit_texture(frame_.width_px, frame_.height_px);
    if (!texture_) return false;
    void* target = nullptr;
    int pitch_bytes = 0;
    if (SDL_LockTexture(texture_.get(), nullptr, &target, &pitch_bytes) != 0) return false;
    const SharpScaler::Palette colours = argb_palette();
    const std::size_t width = std::size_t(frame_.width_px);
    auto* rows = static_cast<std::uint8_t*>(target);
    for (int y = 0; y < frame_.height_px; ++y) {
        // Rows are stepped by the pitch in bytes, because SDL may pad them beyond width times 4.
        auto* row = reinterpret_cast<std::uint32_t*>(rows + std::ptrdiff_t(y) * pitch_bytes);
        const std::uint8_t* source = frame_.pixels.data() + std::size_t(y) * width;
        // The mask keeps the index within the 16 colours: 0x1f reads colour 15.
        for (std::size_t x = 0; x < width; ++x) row[x] = colours[source[x] & 0x0f];
    }
    SDL_UnlockTexture(texture_.get());
    // The mode belongs to the texture, so one made anew needs it set again.
    SDL_SetTextureScaleMode(texture_.get(), scale_mode(style_ == PixelStyle::linear));
    return true;
}

void WindowDisplay::show_pointer_as_mode_needs() {
    // SDL_WINDOW_FULLSCREEN_DESKTOP contains this bit, so the test holds for desktop full screen
    // too.
    const bool fullscreen = (SDL_GetWindowFlags(window_.get()) & SDL_WINDOW_FULLSCREEN) != 0;
    SDL_ShowCursor(fullscreen ? SDL_DISABLE : SDL_ENABLE);
}

void WindowDisplay::toggle_fullscreen() {
    SDL_Window* window = window_.get();
    if ((SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) == 0) {
        // Read before the switch; afterwards it would be the full screen's size.
        SDL_GetWindowSize(window, &windowed_width_px_, &windowed_height_px_);
        SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP);
    } else {
        SDL_SetWindowFullscreen(window, 0);
        // Back to the size it had; without a window manager nobody else does it.
        SDL_SetWindowSize(window, windowed_width_px_, windowed_height_px_);
    }
    show_pointer_as_mode_needs();
    redraw();
}

void WindowDisplay::hide() {
    SDL_HideWindow(window_.get());
}

}  // namespace bkt
