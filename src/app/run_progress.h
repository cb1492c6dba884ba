#pragma once
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "machine/host.h"
#include "platform/scheduled_input.h"

namespace bkt {

// A long headless run says how far it is: once it has run a few seconds of
// wall time, one line on standard error, rewritten in place, gives the virtual
// time reached, the speed (virtual seconds a wall second) and the wall time it
// still needs to reach its limit. Only when standard error is a terminal:
// otherwise nothing is written, and standard error stays as it was.
class RunProgress final : public ScheduledInput {
  public:
    // Watches the run through `input`, the items the headless host plays.
    RunProgress(ScheduledInput& input, std::int64_t time_limit_ns);
    ~RunProgress() override { clear(); }
    RunProgress(const RunProgress&) = delete;
    RunProgress& operator=(const RunProgress&) = delete;

    // What the host should play from: this when the progress is shown, else `input`.
    ScheduledInput& input() { return shown_ ? *this : input_; }
    // Removes the line, if one was written.
    void clear();

    void deliver_due(Machine& machine) override;
    std::optional<std::int64_t> next_time_ns() const override { return input_.next_time_ns(); }

  private:
    using Clock = std::chrono::steady_clock;
    void show(std::int64_t now_ns, Clock::time_point now);

    ScheduledInput& input_;
    std::int64_t time_limit_ns_;
    bool shown_;  // standard error is a terminal
    Clock::time_point started_ = Clock::now();
    Clock::time_point next_show_;
    bool line_written_ = false;
};

// "3 h 25 min", "12 min 5 s", "40 s": the two largest units of a span.
std::string wall_span_text(double seconds);

}  // namespace bkt
