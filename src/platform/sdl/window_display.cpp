#include "platform/sdl/window_display.h"

#include <algorithm>
#include <array>

#include "machine/palette.h"
#include "platform/sdl/picture_fit.h"

namespace bkt {

namespace {

constexpr const char* window_title = "BOUNDARIUM KELVOR TIVASH";
constexpr int base_width_px = 640;
constexpr int base_height_px = 480;

std::array<std::uint32_t, 16> argb_palette() {
    std::array<std::uint32_t, 16> colours{};
    for (std::size_t i = 0; i < colours.size(); ++i) {
        const Rgb& rgb = default_palette[i];
        colours[i] = 0xff000000u | std::uint32_t(rgb.r) << 16 | std::uint32_t(rgb.g) << 8 | rgb.b;
    }
    return colours;
}

// Without a display SDL falls back to drivers that show nothing; such a window
// would be a silent, invisible game. They count only when asked for by name.
bool is_fallback_without_screen(const char* driver) {
    if (driver == nullptr) return true;
    const char* requested = SDL_getenv("SDL_VIDEODRIVER");
    if (requested != nullptr && SDL_strcasecmp(requested, driver) == 0) return false;
    for (const char* fallback : {"offscreen", "dummy", "evdev"})
        if (SDL_strcasecmp(driver, fallback) == 0) return true;
    return false;
}

sdl::RendererHandle create_renderer(SDL_Window* window) {
    sdl::RendererHandle renderer(SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED));
    if (!renderer) renderer.reset(SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE));
    return renderer;
}

}  // namespace

std::unique_ptr<WindowDisplay> WindowDisplay::open(const WindowOptions& options,
                                                   std::string& error) {
    // Nearest-neighbour scaling keeps the pixels sharp squares.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
    auto display = std::make_unique<WindowDisplay>();
    if (!display->create(options, error)) return nullptr;
    return display;
}

bool WindowDisplay::create(const WindowOptions& options, std::string& error) {
    const std::string no_display =
        ". No display was found (is DISPLAY or WAYLAND_DISPLAY set?). Try --headless.";
    if (!video_.ok()) {
        error = std::string("cannot open a window: ") + SDL_GetError() + no_display;
        return false;
    }
    if (is_fallback_without_screen(SDL_GetCurrentVideoDriver())) {
        error = std::string("cannot open a window: only the '") + SDL_GetCurrentVideoDriver() +
                "' video driver could start" + no_display;
        return false;
    }
    const int scale = std::max(options.scale, 1);
    windowed_width_px_ = scale * base_width_px;
    windowed_height_px_ = scale * base_height_px;
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    window_.reset(SDL_CreateWindow(window_title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                   windowed_width_px_, windowed_height_px_, flags));
    if (window_) renderer_ = create_renderer(window_.get());
    if (!window_ || !renderer_) {
        error = std::string("cannot open a window: ") + SDL_GetError() + ". Try --headless.";
        return false;
    }
    return true;
}

bool WindowDisplay::fit_texture(int width_px, int height_px) {
    if (texture_ && texture_width_px_ == width_px && texture_height_px_ == height_px) return true;
    texture_.reset(SDL_CreateTexture(renderer_.get(), SDL_PIXELFORMAT_ARGB8888,
                                     SDL_TEXTUREACCESS_STREAMING, width_px, height_px));
    texture_width_px_ = texture_ ? width_px : 0;
    texture_height_px_ = texture_ ? height_px : 0;
    return bool(texture_);
}

void WindowDisplay::upload(const Framebuffer& framebuffer) {
    void* target = nullptr;
    int pitch_bytes = 0;
    if (SDL_LockTexture(texture_.get(), nullptr, &target, &pitch_bytes) != 0) return;
    static_assert(sizeof(std::uint32_t) == 4);
    const std::array<std::uint32_t, 16> colours = argb_palette();
    const std::span<const std::uint8_t> pixels = framebuffer.pixels();
    const std::size_t width = std::size_t(framebuffer.width());
    auto* rows = static_cast<std::uint8_t*>(target);
    for (int y = 0; y < framebuffer.height(); ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(rows + std::ptrdiff_t(y) * pitch_bytes);
        const std::uint8_t* source = pixels.data() + std::size_t(y) * width;
        for (std::size_t x = 0; x < width; ++x) row[x] = colours[source[x] & 0x0f];
    }
    SDL_UnlockTexture(texture_.get());
}

void WindowDisplay::present(const Framebuffer& framebuffer) {
    const std::span<const std::uint8_t> pixels = framebuffer.pixels();
    const bool picture_changed =
        framebuffer.width() != texture_width_px_ || framebuffer.height() != texture_height_px_ ||
        !std::equal(pixels.begin(), pixels.end(), shown_pixels_.begin(), shown_pixels_.end());
    if (!picture_changed && !dirty_) return;
    if (framebuffer.width() <= 0 || !fit_texture(framebuffer.width(), framebuffer.height())) return;
    if (picture_changed) {
        upload(framebuffer);
        shown_pixels_.assign(pixels.begin(), pixels.end());
    }
    int output_width_px = 0;
    int output_height_px = 0;
    SDL_GetRendererOutputSize(renderer_.get(), &output_width_px, &output_height_px);
    const PictureRect picture = fit_picture_4_3(output_width_px, output_height_px);
    const SDL_Rect target{picture.x, picture.y, picture.width, picture.height};
    SDL_SetRenderDrawColor(renderer_.get(), 0, 0, 0, 255);
    SDL_RenderClear(renderer_.get());
    SDL_RenderCopy(renderer_.get(), texture_.get(), nullptr, &target);
    SDL_RenderPresent(renderer_.get());
    dirty_ = false;
}

void WindowDisplay::toggle_fullscreen() {
    SDL_Window* window = window_.get();
    if ((SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) == 0) {
        SDL_GetWindowSize(window, &windowed_width_px_, &windowed_height_px_);
        SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP);
    } else {
        SDL_SetWindowFullscreen(window, 0);
        // Back to the size it had; without a window manager nobody else does it.
        SDL_SetWindowSize(window, windowed_width_px_, windowed_height_px_);
    }
    dirty_ = true;
}

void WindowDisplay::hide() {
    SDL_HideWindow(window_.get());
}

}  // namespace bkt
