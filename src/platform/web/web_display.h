#pragma once
#include <cstdint>
#include <vector>

#include "machine/framebuffer.h"
#include "platform/web/rgba_picture.h"

namespace bkt {

// The canvas: shows the screen at its own size (the page scales it up). A
// picture goes to the page only when it changed, and at most once a display
// frame.
class WebDisplay {
  public:
    // Compares the screen with the shown picture: true when it differs. The
    // rows that differ are kept for the present that follows.
    bool changed(const Framebuffer& framebuffer);
    // The display's time from one picture to the next, as the page measured it.
    static std::int64_t frame_interval_ns();
    // A picture shown at `wall_ns` would come at least a display frame after
    // the last one.
    bool may_show_at(std::int64_t wall_ns) const;
    // Shows the screen as it was when `changed` last said it differs, as the
    // picture for `wall_ns`.
    void present(const Framebuffer& framebuffer, std::int64_t wall_ns);

    void mark_dirty() { dirty_ = true; }

  private:
    std::vector<std::uint8_t> shown_pixels_;
    int shown_width_px_ = 0;
    int shown_height_px_ = 0;
    bool dirty_ = true;
    bool resized_ = false;
    RowBand band_;
    std::int64_t last_present_wall_ns_ = 0;
    bool presented_ = false;
    std::vector<std::uint8_t> rgba_;
};

}  // namespace bkt
