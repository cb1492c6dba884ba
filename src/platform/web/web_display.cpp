#include "platform/web/web_display.h"

#include <algorithm>

#include "platform/web/page.h"
#include "platform/web/rgba_picture.h"

namespace bkt {

namespace {
// Comparing the screen with the shown picture more often than the display
// shows pictures would only cost time.
constexpr std::int64_t look_interval_ns = 15'000'000;
}  // namespace

bool WebDisplay::present_if_ready(const Framebuffer& framebuffer, std::int64_t wall_ns) {
    if (wall_ns - last_look_wall_ns_ < look_interval_ns || !bkt_page_frame_ready()) return false;
    last_look_wall_ns_ = wall_ns;
    const auto pixels = framebuffer.pixels();
    const bool changed =
        framebuffer.width() != shown_width_px_ || framebuffer.height() != shown_height_px_ ||
        !std::equal(pixels.begin(), pixels.end(), shown_pixels_.begin(), shown_pixels_.end());
    if (!changed && !dirty_) return true;
    if (framebuffer.width() <= 0) return true;
    shown_pixels_.assign(pixels.begin(), pixels.end());
    shown_width_px_ = framebuffer.width();
    shown_height_px_ = framebuffer.height();
    dirty_ = false;
    fill_rgba_picture(framebuffer, rgba_);
    bkt_page_present(rgba_.data(), shown_width_px_, shown_height_px_);
    return false;
}

}  // namespace bkt
