#pragma once
#include <functional>
#include <string>
#include <vector>

namespace bkt {

// What the choice looks at: environment variables and files.
struct DriverSurroundings {
    // An environment variable; null when it is not set.
    std::function<const char*(const char* name)> environment;
    // Whether a file (a socket) exists at the path.
    std::function<bool(const std::string& path)> exists;
};

// Whether a Wayland client could reach a compositor at all: through a socket
// handed over in WAYLAND_SOCKET, or a socket that exists where WAYLAND_DISPLAY
// (default wayland-0, inside XDG_RUNTIME_DIR unless an absolute path) puts it.
// Where none is, the Wayland library only prints an error before it fails.
bool wayland_may_connect(const DriverSurroundings& surroundings);

// The video drivers to try, in SDL's order, without those that cannot connect
// here; empty when SDL's own choice is right (every driver may connect).
std::string video_drivers_to_try(const std::vector<std::string>& sdl_drivers,
                                 const DriverSurroundings& surroundings);

// Before the video subsystem starts: keeps SDL from trying drivers that can
// only fail noisily, unless the player named a driver (SDL_VIDEODRIVER).
void skip_video_drivers_that_cannot_connect();

}  // namespace bkt
