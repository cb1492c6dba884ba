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
    if (framebuffer.width() <= 0) return true;
    const auto pixels = framebuffer.pixels();
    const int width_px = framebuffer.width();
    const bool resized = width_px != shown_width_px_ || framebuffer.height() != shown_height_px_;
    // A new size clears the canvas, so the whole picture goes then.
    const RowBand band = resized || dirty_ ? RowBand{0, framebuffer.height()}
                                           : changed_rows(shown_pixels_, pixels, width_px);
    dirty_ = false;
    if (band.empty()) return true;
    if (resized) {
        shown_pixels_.assign(pixels.begin(), pixels.end());
        shown_width_px_ = width_px;
        shown_height_px_ = framebuffer.height();
    } else {
        const std::size_t first = std::size_t(band.first_row) * std::size_t(width_px);
        const std::size_t end = std::size_t(band.end_row) * std::size_t(width_px);
        std::copy(pixels.begin() + first, pixels.begin() + end, shown_pixels_.begin() + first);
    }
    fill_rgba_rows(framebuffer, band, rgba_);
    bkt_page_present(rgba_.data(), shown_width_px_, shown_height_px_, band.first_row,
                     band.row_count());
    return false;
}

}  // namespace bkt
