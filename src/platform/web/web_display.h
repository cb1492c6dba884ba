#pragma once
#include <cstdint>
#include <vector>

#include "machine/framebuffer.h"

namespace bkt {

// The canvas: shows the screen at its own size (the page scales it up). A
// picture goes to the page only when it changed, and at most once a display
// frame.
class WebDisplay {
  public:
    // Looks at the screen when the page can take a picture; true when the
    // screen showed nothing new (the page is up to date).
    bool present_if_ready(const Framebuffer& framebuffer, std::int64_t wall_ns);
    void mark_dirty() { dirty_ = true; }

  private:
    std::vector<std::uint8_t> shown_pixels_;
    int shown_width_px_ = 0;
    int shown_height_px_ = 0;
    bool dirty_ = true;
    std::int64_t last_look_wall_ns_ = 0;
    std::vector<std::uint8_t> rgba_;
};

}  // namespace bkt
