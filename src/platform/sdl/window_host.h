#pragma once
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "machine/host.h"
#include "platform/pixel_style.h"
#include "platform/scheduled_input.h"

namespace bkt {

struct WindowOptions {
    int scale = 1;  // initial size as a multiple of 640x480
    bool fullscreen = false;
    PixelStyle pixels = PixelStyle::sharp;
    bool verbose = false;          // say on stderr which renderer and sound driver, and why
    std::string_view icon_figure;  // a figure string for the window's icon
    // Watching a replay: the player's keys are ignored, except Esc, which ends
    // the run as closing the window does (and the full-screen switch).
    bool replay = false;
    double speed = 1;  // virtual time per wall time
    // The battle's keys by their places on the keyboard (key_places.h).
    bool key_places = false;
    // The player's keys for which this says true are not taken (in a battle,
    // the sets the computer plays). May be empty.
    std::function<bool(const std::string& key)> refuses_key;
};

// The window backend (SDL2). Opens the window and the sound device on this
// thread, runs `game` with the window's Host on a thread of its own (so that
// drawing the picture never holds up the emulated PC), and serves the window
// here until `game` returns. Returns game's result; nullopt and an error text
// naming the problem when no window can be opened (no display). `script` may
// be null. An exception thrown by `game` comes out of this call.
std::optional<int> run_in_window(const WindowOptions& options, ScheduledInput* script,
                                 const std::function<int(Host&)>& game, std::string& error);

}  // namespace bkt
