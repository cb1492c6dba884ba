#pragma once
#include <cstdint>
#include <optional>

namespace bkt {

class Machine;

// Items due at virtual times that a host carries out as the clock reaches them:
// an input script's keys and captures, or a recording's keys.
class ScheduledInput {
  public:
    virtual ~ScheduledInput() = default;

    // Carries out every item due at machine.now_ns(), in order.
    virtual void deliver_due(Machine& machine) = 0;
    // Time of the next item not yet carried out; nothing when all are done.
    virtual std::optional<std::int64_t> next_time_ns() const = 0;
};

}  // namespace bkt
