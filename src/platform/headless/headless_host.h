#pragma once
#include <cstdint>
#include <vector>

#include "machine/host.h"
#include "platform/scheduled_input.h"

namespace bkt {

// No window, no sound device, no sleeping: virtual time only. Keys come from the
// script at their scripted times; when the program waits for a key the script
// will never give, or the time limit is reached, the run stops (HostStop).
class HeadlessHost final : public Host {
  public:
    HeadlessHost(ScheduledInput& script, std::int64_t time_limit_ns)
        : script_(script), time_limit_ns_(time_limit_ns) {}

    void on_clock(Machine& machine) override;
    void wait_for_key(Machine& machine) override;
    void on_tone(const ToneEvent& event) override { tones_.push_back(event); }

    const std::vector<ToneEvent>& tones() const { return tones_; }

  private:
    void schedule_wake(Machine& machine);

    ScheduledInput& script_;
    std::int64_t time_limit_ns_;
    std::vector<ToneEvent> tones_;
};

}  // namespace bkt
