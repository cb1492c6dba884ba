#pragma once
#include <functional>
#include <string>
#include <vector>

namespace bkt {

// Reads an environment variable; null when it is not set.
using EnvironmentLookup = std::function<const char*(const char* name)>;

// Whether a Wayland client could reach a compositor at all: through a socket
// handed over in WAYLAND_SOCKET, an absolute WAYLAND_DISPLAY, or a display name
// inside XDG_RUNTIME_DIR. Without any of them the Wayland library only prints
// an error about XDG_RUNTIME_DIR before it fails.
bool wayland_may_connect(const EnvironmentLookup& environment);

// The video drivers to try, in SDL's order, without those that cannot connect
// here; empty when SDL's own choice is right (every driver may connect).
std::string video_drivers_to_try(const std::vector<std::string>& sdl_drivers,
                                 const EnvironmentLookup& environment);

// Before the video subsystem starts: keeps SDL from trying drivers that can
// only fail noisily, unless the player named a driver (SDL_VIDEODRIVER).
void skip_video_drivers_that_cannot_connect();

}  // namespace bkt
