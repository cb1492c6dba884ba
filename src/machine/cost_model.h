#pragma once
#include <cstdint>

// What each operation of the emulated PC costs in virtual time. The game's loops
// never wait, so these numbers are what make a calibrated pace and the battle's
// speed come out the same on every host. They live in this one place on purpose.
namespace bkt::cost {

inline constexpr std::int64_t per_call_ns = 50;         // any screen or sound call
inline constexpr std::int64_t per_pen_command_ns = 50;  // one figure-string command
inline constexpr std::int64_t per_pixel_written_ns = 100;
inline constexpr std::int64_t per_pixel_scrolled_ns = 100;  // pixels moved by a text scroll
inline constexpr std::int64_t per_key_poll_ns = 2000;

// The PC's timer: 18.2 ticks a second.
inline constexpr std::int64_t ticks_per_10_seconds = 182;
inline constexpr std::int64_t ns_per_second = 1'000'000'000;

// Sound durations are counted in units of 1/400 s.
inline constexpr std::int64_t ns_per_sound_unit = ns_per_second / 400;

// The pause of a start-up error report before it waits for a key.
inline constexpr std::int64_t error_report_pause_ns = 500'000'000;

// Whole ticks of the 18.2 Hz timer elapsed at a virtual time.
constexpr std::int64_t ticks_at(std::int64_t now_ns) {
    return now_ns * ticks_per_10_seconds / (10 * ns_per_second);
}

}  // namespace bkt::cost
