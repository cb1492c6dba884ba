#pragma once
#include <chrono>
#include <cstdint>

namespace bkt {

// The machine's steady wall clock in nanoseconds: what waits, limits and
// figures are timed by (never the game, which runs on virtual time).
inline std::int64_t steady_now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace bkt
