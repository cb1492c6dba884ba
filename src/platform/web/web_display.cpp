/*
 * Keeps a copy of the picture last sent to the canvas and sends only the rows that differ from it.
 * changed works out the band and whether the size is new, and present relies on both, so it must
 * follow a call to changed with the same screen.
 */
#include "platform/web/web_display.h"

#include <algorithm>

#include "platform/web/page.h"

namespace bkt {

namespace {
constexpr double ns_per_ms = 1e6;
// A timer a little early for its frame still counts as a frame later.
constexpr std::int64_t frame_slack_ns = 2'000'000;
}  // namespace

bool WebDisplay::changed(const Framebuffer& framebuffer) {
    if (framebuffer.width() <= 0) return false;
    // Worked out afresh against the shown picture on each call, so a change that is not presented
    // is found again next time.
    resized_ = framebuffer.width() != shown_width_px_ || framebuffer.height() != shown_height_px_;
    // A new size clears the canvas, so the whole picture goes then.
    band_ = resized_ || dirty_
                ? RowBand{0, framebuffer.height()}
                : changed_rows(shown_pixels_, framebuffer.pixels(), framebuffer.width());
    return !band_.empty();
}

std::int64_t WebDisplay::frame_interval_ns() {
    return std::int64_t(bkt_page_frame_interval_ms() * ns_per_ms);
}

bool WebDisplay::may_show_at(std::int64_t wall_ns) const {
    if (!presented_) return true;
    // With a measured 16.67 ms between pictures, one due 15 ms after the last may be shown and one
    // due after 14 ms may not.
    return wall_ns - last_present_wall_ns_ >= frame_interval_ns() - frame_slack_ns;
}

void WebDisplay::present(const Framebuffer& framebuffer, std::int64_t wall_ns) {
    if (band_.empty()) return;
    const auto pixels = framebuffer.pixels();
    const int width_px = framebuffer.width();
    if (resized_) {
        shown_pixels_.assign(pixels.begin(), pixels.end());
        shown_width_px_ = width_px;
        shown_height_px_ = framebuffer.height();
    } else {
        // Rows outside the band already equal the copy, so copying the band is enough.
        const std::size_t first = std::size_t(band_.first_row) * std::size_t(width_px);
        const std::size_t end = std::size_t(band_.end_row) * std::size_t(width_px);
        std::copy(pixels.begin() + first, pixels.begin() + end, shown_pixels_.begin() + first);
    }
    fill_rgba_rows(framebuffer, band_, rgba_);
    bkt_page_present(rgba_.data(), shown_width_px_, shown_height_px_, band_.first_row,
                     band_.row_count());
    dirty_ = false;
    resized_ = false;
    // A second present without a new call to changed finds an empty band and sends nothing.
    band_ = {};
    presented_ = true;
    last_present_wall_ns_ = wall_ns;
}

}  // namespace bkt
