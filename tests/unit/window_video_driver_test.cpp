#include <gtest/gtest.h>

#include <map>

#include "platform/sdl/video_driver_choice.h"

namespace bkt {
namespace {

struct DriverCase {
    const char* name;
    std::map<std::string, std::string> environment;
    const char* drivers_to_try;  // "": SDL's own choice
};

TEST(VideoDriverChoice, LeavesOutWaylandOnlyWhereItCannotConnect) {
    const std::vector<std::string> sdl_drivers = {"x11", "wayland", "kmsdrm", "offscreen"};
    const DriverCase cases[] = {
        {"nothing set", {}, "x11,kmsdrm,offscreen"},
        {"only DISPLAY", {{"DISPLAY", ":0"}}, "x11,kmsdrm,offscreen"},
        {"a relative display name without a runtime folder",
         {{"WAYLAND_DISPLAY", "wayland-0"}},
         "x11,kmsdrm,offscreen"},
        {"an empty runtime folder", {{"XDG_RUNTIME_DIR", ""}}, "x11,kmsdrm,offscreen"},
        {"a runtime folder", {{"XDG_RUNTIME_DIR", "/run/user/1000"}}, ""},
        {"an absolute display", {{"WAYLAND_DISPLAY", "/tmp/wayland-1"}}, ""},
        {"a handed-over socket", {{"WAYLAND_SOCKET", "5"}}, ""},
    };
    for (const DriverCase& c : cases) {
        const auto lookup = [&](const char* name) -> const char* {
            const auto found = c.environment.find(name);
            return found == c.environment.end() ? nullptr : found->second.c_str();
        };
        EXPECT_EQ(video_drivers_to_try(sdl_drivers, lookup), c.drivers_to_try) << c.name;
    }
}

}  // namespace
}  // namespace bkt
