#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace bkt {

// The latest virtual time a run may reach, about 146 years: far inside the
// clock's 64-bit nanoseconds, so the costs of the last operations before a stop
// (a long tone, a drawing) can never overflow it.
inline constexpr std::int64_t longest_run_ns = std::int64_t(1) << 62;
inline constexpr std::int64_t longest_run_whole_seconds = longest_run_ns / 1'000'000'000;

// The largest input script read, from a file, standard input or --keys.
inline constexpr std::size_t max_script_bytes = std::size_t(16) << 20;
inline constexpr const char* max_script_size_text = "16 MiB";

// --max-time's seconds on the clock, rounded to the nearest nanosecond;
// nothing when they lie beyond the longest run (or are not a number >= 0).
std::optional<std::int64_t> max_time_ns_from_seconds(double seconds);

// a + b for times and durations >= 0, held at the longest run.
std::int64_t add_time_ns(std::int64_t a, std::int64_t b);

// "4611686018 s": the longest run, for messages.
std::string longest_run_text();

}  // namespace bkt
