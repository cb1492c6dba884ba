#include "app/run_limits.h"

#include <cmath>

namespace bkt {

std::optional<std::int64_t> max_time_ns_from_seconds(double seconds) {
    if (!(seconds >= 0)) return std::nullopt;  // also NaN
    const double ns = std::round(seconds * 1e9);
    // Compared as doubles: the longest run is a power of two, exact in a double.
    if (!(ns <= double(longest_run_ns))) return std::nullopt;
    return static_cast<std::int64_t>(ns);
}

std::int64_t add_time_ns(std::int64_t a, std::int64_t b) {
    if (a >= longest_run_ns || b >= longest_run_ns - a) return longest_run_ns;
    return a + b;
}

std::string longest_run_text() {
    return std::to_string(longest_run_whole_seconds) + " s";
}

}  // namespace bkt
