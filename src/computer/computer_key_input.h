#pragma once
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "platform/scheduled_input.h"

namespace bkt {

// The key source of a machine with computer players: the run's other items (a
// script's keys and captures) and the keys the computer players type, each
// put into the key buffer when the clock reaches its time, as a script's are.
// So whatever takes the keys of this machine (the host of a single game, the
// lockstep host of an online match) takes the players' keys as typed ones.
class ComputerKeyInput final : public ScheduledInput {
  public:
    // `others` may be null; its items come first at equal times.
    explicit ComputerKeyInput(ScheduledInput* others) : others_(others) {}

    // A key the computer types at `time_ns`.
    void type(std::string_view key, std::int64_t time_ns);
    // In a battle the players may type at any world update: the next time
    // says so, a look's interval on, so that no host vouches for a time
    // beyond that (online). Out of the battle, keys not yet typed are dropped.
    void set_live(bool live);

    void deliver_due(Machine& machine) override;
    std::optional<std::int64_t> next_time_ns() const override;

  private:
    struct TypedKey {
        std::int64_t time_ns;
        std::string key;
    };
    ScheduledInput* others_;
    std::deque<TypedKey> typed_;
    bool live_ = false;
    std::int64_t looked_at_ns_ = 0;  // the last delivery or key typed
};

}  // namespace bkt
