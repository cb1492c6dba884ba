#pragma once
#include <chrono>
#include <cstdint>

namespace bkt {

// The wall clock the window backend paces by: monotonic nanoseconds.
inline std::int64_t wall_clock_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace bkt
