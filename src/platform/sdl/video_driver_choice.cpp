/*
 * Narrows the video drivers SDL will try before its video subsystem starts. If no Wayland socket
 * can be found, the remaining drivers are joined with commas, in SDL's order, into the driver
 * hint; otherwise the hint is left alone. The decision sees variables and files only through
 * DriverSurroundings, so it can run on made-up ones, and the last function supplies the real
 * environment.
 */
#include "platform/sdl/video_driver_choice.h"

#include <SDL.h>
#include <sys/un.h>

#include <cstdlib>
#include <filesystem>

namespace bkt {

namespace {
bool is_set(const char* value) {
    return value != nullptr && *value != '\0';
}

// The longest path a Unix socket address holds, without its terminating zero.
constexpr std::size_t max_socket_path_bytes = sizeof(sockaddr_un::sun_path) - 1;
}  // namespace

bool wayland_may_connect(const DriverSurroundings& surroundings) {
    if (is_set(surroundings.environment("WAYLAND_SOCKET"))) return true;
    const char* display = surroundings.environment("WAYLAND_DISPLAY");
    // With WAYLAND_DISPLAY unset and XDG_RUNTIME_DIR=/run/user/1000 this ends up as
    // /run/user/1000/wayland-0.
    std::string path = is_set(display) ? display : "wayland-0";
    if (path.front() != '/') {
        const char* runtime = surroundings.environment("XDG_RUNTIME_DIR");
        if (!is_set(runtime)) return false;
        path = std::string(runtime) + "/" + path;
    }
    // A path too long for sun_path cannot be connected to, even when the file exists.
    return path.size() <= max_socket_path_bytes && surroundings.exists(path);
}

std::string video_drivers_to_try(const std::vector<std::string>& sdl_drivers,
                                 const DriverSurroundings& surroundings) {
    if (wayland_may_connect(surroundings)) return "";
    std::string list;
    for (const std::string& driver : sdl_drivers) {
        if (driver == "wayland") continue;
        if (!list.empty()) list += ',';
        list += driver;
    }
    return list;
}

void skip_video_drivers_that_cannot_connect() {
    if (is_set(SDL_GetHint(SDL_HINT_VIDEODRIVER))) return;  // the player's choice
    std::vector<std::string> drivers;
    for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) drivers.emplace_back(SDL_GetVideoDriver(i));
    const DriverSurroundings here{[](const char* name) -> const char* { return std::getenv(name); },
                                  [](const std::string& path) {
                                      std::error_code error;
                                      // With the error code this overload reports failure as false
                                      // instead of throwing.
                                      return std::filesystem::exists(path, error);
                                  }};
    const std::string list = video_drivers_to_try(drivers, here);
    if (!list.empty()) SDL_SetHint(SDL_HINT_VIDEODRIVER, list.c_str());
}

}  // namespace bkt
