#include "platform/sdl/video_driver_choice.h"

#include <SDL.h>

#include <cstdlib>

namespace bkt {

namespace {
bool is_set(const char* value) {
    return value != nullptr && *value != '\0';
}
}  // namespace

bool wayland_may_connect(const EnvironmentLookup& environment) {
    if (is_set(environment("WAYLAND_SOCKET"))) return true;
    const char* display = environment("WAYLAND_DISPLAY");
    if (is_set(display) && display[0] == '/') return true;
    return is_set(environment("XDG_RUNTIME_DIR"));
}

std::string video_drivers_to_try(const std::vector<std::string>& sdl_drivers,
                                 const EnvironmentLookup& environment) {
    if (wayland_may_connect(environment)) return "";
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
    const std::string list =
        video_drivers_to_try(drivers, [](const char* name) { return std::getenv(name); });
    if (!list.empty()) SDL_SetHint(SDL_HINT_VIDEODRIVER, list.c_str());
}

}  // namespace bkt
