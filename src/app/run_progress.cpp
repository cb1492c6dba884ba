/*
 * Wraps the host's scheduled input to keep a progress line on a terminal. There is no timer: each
 * deliver_due call compares wall time with next_show_, redraws the line when it is due, then
 * passes the call on to the wrapped input. line_written_ tells clear whether there is a line to
 * erase.
 */
#include "app/run_progress.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <string>

#include "machine/cost_model.h"
#include "machine/machine.h"

namespace bkt {

namespace {

constexpr auto quiet_start = std::chrono::seconds(3);  // short runs say nothing
constexpr auto rewrite_interval = std::chrono::milliseconds(500);
// Returns to the first column and erases to the line's end, so a shorter text leaves no tail of a
// longer one.
constexpr std::string_view clear_line = "\r\x1b[K";

struct SpanUnit {
    const char* name;
    double seconds;
};
// Must run from largest to smallest and end with one second: the search takes the first unit that
// fits and the remainder uses the next entry.
constexpr std::array<SpanUnit, 5> span_units = {{
    {"years", 365.25 * 86400},
    {"days", 86400},
    {"h", 3600},
    {"min", 60},
    {"s", 1},
}};

}  // namespace

std::string wall_span_text(double seconds) {
    // Rounded before a unit is chosen, so 59.7 gives "1 min", not "60 s". For 12305 the result is
    // 3 h with 1505 s over, hence "3 h 25 min"; the last 5 s are dropped.
    seconds = std::max(0.0, std::round(seconds));
    for (std::size_t u = 0; u < span_units.size(); ++u) {
        // The last unit is accepted even for 0, which gives "0 s".
        if (seconds < span_units[u].seconds && u + 1 < span_units.size()) continue;
        const double whole = std::floor(seconds / span_units[u].seconds);
        std::string text =
            std::to_string(std::int64_t(std::min(whole, 9e15))) + " " + span_units[u].name;
        if (u + 1 < span_units.size()) {
            const double rest =
                std::floor((seconds - whole * span_units[u].seconds) / span_units[u + 1].seconds);
            if (rest > 0)
                text += " " + std::to_string(std::int64_t(rest)) + " " + span_units[u + 1].name;
        }
        return text;
    }
    return "0 s";
}

RunProgress::RunProgress(ScheduledInput& input, std::int64_t time_limit_ns)
    : input_(input),
      time_limit_ns_(time_limit_ns),
      shown_(::isatty(STDERR_FILENO) == 1),
      next_show_(started_ + quiet_start) {}

void RunProgress::deliver_due(Machine& machine) {
    const Clock::time_point now = Clock::now();
    if (now >= next_show_) show(machine.now_ns(), now);
    // An item may say something (a capture that failed): on a line of its own.
    const std::optional<std::int64_t> next_ns = input_.next_time_ns();
    if (next_ns && *next_ns <= machine.now_ns()) clear();
    input_.deliver_due(machine);
}

void RunProgress::show(std::int64_t now_ns, Clock::time_point now) {
    next_show_ = now + rewrite_interval;
    const double wall_s = std::chrono::duration<double>(now - started_).count();
    const double virtual_s = double(now_ns) / double(cost::ns_per_second);
    // wall_s is at least 3 here, because the first show waits for quiet_start.
    const double speed = virtual_s / wall_s;
    const double left_s = double(time_limit_ns_ - now_ns) / double(cost::ns_per_second);
    std::array<char, 96> figures{};
    std::snprintf(figures.data(), figures.size(), "%.1f s of virtual time, %.1f x real time",
                  virtual_s, speed);
    std::string line = "boundarium: " + std::string(figures.data());
    const std::string limit = std::to_string(time_limit_ns_ / cost::ns_per_second) + " s";
    // At 120 s of virtual time after 4 s, the speed is 30; a 3600 s limit leaves 3480 / 30 = 116
    // s, shown as "1 min 56 s". At speed 0 no estimate is possible.
    line += speed > 0 ? ", " + wall_span_text(left_s / speed) + " more to reach " + limit
                      : ", " + limit + " to reach";
    std::cerr << clear_line << line << std::flush;
    line_written_ = true;
}

void RunProgress::clear() {
    if (!line_written_) return;
    std::cerr << clear_line << std::flush;
    line_written_ = false;
}

}  // namespace bkt
