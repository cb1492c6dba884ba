#pragma once
// Helpers for end-to-end battle tests: scripts that reach the battle, and a
// planner that reads the world updates of a first run to time a shot that
// kills in a second run. The battle is deterministic for a seed, and a key
// press changes nothing before it is read, so the first run's timeline holds
// for the second one up to the press.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "battle/slot_table.h"
#include "harness.h"

namespace bkt::e2e {

// A settings file that skips the calibration.
inline const std::string quick_pace = "12.5\r\n";

// A headless run of the real program with a settings file and a script.
inline RunResult run_battle(const std::optional<std::string>& settings, const std::string& script,
                            std::uint64_t seed = 1) {
    RunSpec request;
    request.settings = settings;
    request.script = script;
    request.seed = seed;
    return run_headless(request);
}

// From the start of the program to the first battle pass: sound off, Enter on
// the title, the menu keys, Enter on the menu and at " Push Enter".
inline std::string into_battle(const std::string& menu_keys, const std::string& sound = "n") {
    return "\"" + sound + "\" enter enter " + menu_keys + " enter enter ";
}

// A script item time, exact to the nanosecond.
inline std::string at(std::int64_t time_ns) {
    char text[48];
    std::snprintf(text, sizeof text, " at %lld.%09llds ", (long long)(time_ns / 1'000'000'000),
                  (long long)(time_ns % 1'000'000'000));
    return text;
}

inline std::int64_t time_ns(const nlohmann::json& event) {
    return std::llround(event.at("t").get<double>() * 1e9);
}

inline float fighter_y(const nlohmann::json& update, int slot) {
    return update.at("fighters").at(slot - 1).at("y").get<float>();
}

// The midpoint between two world updates: a key pressed then is read after the
// first and before the second.
inline std::int64_t between(const std::vector<nlohmann::json>& updates, std::size_t k) {
    return (time_ns(updates.at(k)) + time_ns(updates.at(k + 1))) / 2;
}

// A fighter firing from its place in the game's slot table.
struct Shooter {
    explicit Shooter(PlaceId id)
        : slot(place(id).slot), launch_x(place(id).launch_x), step_x(place(id).shot_step_x) {}
    int slot;
    float launch_x;
    float step_x;  // per world update
};

// A fighter shot at in its place in the game's slot table.
struct Target {
    explicit Target(PlaceId id)
        : slot(place(id).slot),
          window_left_x(place(id).hit_left_x),
          window_right_x(place(id).hit_right_x) {}
    int slot;
    float window_left_x;  // a shot hits strictly between these
    float window_right_x;
};

struct KillPlan {
    std::size_t fire_after;  // index of the update after which the key is read
    std::size_t kill_at;     // index of the update whose hit tests kill
    int victim;
};

// The first update after `earliest` after which a shot of `shooter` kills one
// of `targets` (listed in the order the shot meets them), judged from the
// fighters' heights of an earlier run. With `single_kill` the shot must not
// kill a second fighter further on.
inline std::optional<KillPlan> plan_kill(const std::vector<nlohmann::json>& updates,
                                         const Shooter& shooter, const std::vector<Target>& targets,
                                         bool single_kill = false, std::size_t earliest = 5) {
    for (std::size_t k = earliest; k + 1 < updates.size(); ++k) {
        const float shot_y = fighter_y(updates[k], shooter.slot);
        std::optional<KillPlan> plan;
        bool second_kill = false;
        for (std::size_t j = 1; k + j < updates.size(); ++j) {
            const float x = shooter.launch_x + shooter.step_x * float(j);
            if (x <= 5 || x >= 315) break;
            for (const Target& t : targets) {
                const float fy = fighter_y(updates[k + j], t.slot);
                if (!(t.window_left_x < x && x < t.window_right_x && fy - 6 < shot_y &&
                      shot_y < fy + 8))
                    continue;
                if (!plan) {
                    plan = KillPlan{k, k + j, t.slot};
                } else if (t.slot != plan->victim) {
                    second_kill = true;
                }
            }
            if (plan && !single_kill) return plan;
        }
        if (plan && !second_kill) return plan;
    }
    return std::nullopt;
}

}  // namespace bkt::e2e
