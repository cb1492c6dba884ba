/*
 * Checks the choice of video drivers against a table of made-up surroundings, so the result does
 * not depend on the machine running the test. Two lambdas answer the lookups of environment
 * variables and socket paths from the current row. The answer must be either an empty string or
 * the driver list without wayland.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "platform/sdl/video_driver_choice.h"

namespace bkt {
namespace {

struct DriverCase {
    const char* name;
    // A name missing here reads as unset (null), while one mapped to "" reads as set but empty.
    std::map<std::string, std::string> environment;
    // Paths that count as existing, matched as exact strings; the disk is not touched.
    std::set<std::string> files;
    const char* drivers_to_try;  // "": SDL's own choice
};

TEST(VideoDriverChoice, LeavesOutWaylandOnlyWhereNoCompositorCanBeReached) {
    const std::vector<std::string> sdl_drivers = {"x11", "wayland", "kmsdrm", "offscreen"};
    // The order of sdl_drivers is kept, joined by commas without spaces.
    const char* without_wayland = "x11,kmsdrm,offscreen";
    // 5 + 100 characters, and "/wayland-0" makes 115: more than the 108 bytes Linux has for a
    // socket path. The row lists that file as present, so only its length can rule it out.
    const std::string long_folder = "/run/" + std::string(100, 'x');
    const DriverCase cases[] = {
        {"nothing set", {}, {}, without_wayland},
        {"only DISPLAY", {{"DISPLAY", ":0"}}, {}, without_wayland},
        {"a display name without a runtime folder",
         {{"WAYLAND_DISPLAY", "wayland-0"}},
         {"wayland-0"},
         without_wayland},
        {"an empty runtime folder value", {{"XDG_RUNTIME_DIR", ""}}, {}, without_wayland},
        {"a runtime folder without a socket",
         {{"XDG_RUNTIME_DIR", "/run/user/1000"}},
         {},
         without_wayland},
        {"the default socket",
         {{"XDG_RUNTIME_DIR", "/run/user/1000"}},
         {"/run/user/1000/wayland-0"},
         ""},
        {"a named socket",
         {{"XDG_RUNTIME_DIR", "/run/user/1000"}, {"WAYLAND_DISPLAY", "wayland-1"}},
         {"/run/user/1000/wayland-1"},
         ""},
        {"a named socket that is not there",
         {{"XDG_RUNTIME_DIR", "/run/user/1000"}, {"WAYLAND_DISPLAY", "wayland-1"}},
         {"/run/user/1000/wayland-0"},
         without_wayland},
        {"an absolute socket path", {{"WAYLAND_DISPLAY", "/tmp/w-1"}}, {"/tmp/w-1"}, ""},
        {"a path too long for a socket address",
         {{"XDG_RUNTIME_DIR", long_folder}},
         {long_folder + "/wayland-0"},
         without_wayland},
        {"a handed-over socket", {{"WAYLAND_SOCKET", "5"}}, {}, ""},
    };
    for (const DriverCase& c : cases) {
        const DriverSurroundings surroundings{
            [&](const char* name) -> const char* {
                // The returned pointer refers to the row's own string, which outlives the call.
                const auto found = c.environment.find(name);
                return found == c.environment.end() ? nullptr : found->second.c_str();
            },
            [&](const std::string& path) { return c.files.count(path) > 0; }};
        EXPECT_EQ(video_drivers_to_try(sdl_drivers, surroundings), c.drivers_to_try) << c.name;
    }
}

}  // namespace
}  // namespace bkt
