#pragma once
#include <memory>
#include <string>

#include "machine/host.h"

namespace bkt {

struct WindowOptions {
    int scale = 1;  // initial size as a multiple of 640x480
    bool fullscreen = false;
    // Watching a replay: the player's keys are ignored, except Esc, which ends
    // the run as closing the window does (and the full-screen switch).
    bool replay = false;
    double speed = 1;  // virtual time per wall time
};

// The window backend (SDL2). Returns nullptr and an error text naming the
// problem when no window can be opened (no display). `script` may be null.
std::unique_ptr<Host> create_window_host(const WindowOptions& options, ScheduledInput* script,
                                         std::string& error);

}  // namespace bkt
