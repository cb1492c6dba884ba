#pragma once
#include <cstdint>
#include <optional>
#include <vector>

#include "app/input_script.h"
#include "machine/host.h"

namespace bkt {

// Plays an input script against the virtual clock, for either backend.
class ScriptPlayer final : public ScheduledInput {
  public:
    explicit ScriptPlayer(std::vector<ScriptItem> items) : items_(std::move(items)) {}

    // Carries out every item due at machine.now_ns(), in order: keys go into the
    // key buffer (a scripted key waits while the buffer is full, so a script never
    // loses keys), screenshots and text dumps are written, a stop item throws
    // HostStop.
    void deliver_due(Machine& machine) override;

    bool finished() const { return next_ >= items_.size(); }
    // Time of the next item not yet carried out.
    std::optional<std::int64_t> next_time_ns() const override;
    // Time of the script's last item (0 for an empty script).
    std::int64_t last_item_time_ns() const;

    // The first key that reached the buffer later than its time, if any: a
    // replay's keys must arrive exactly on time.
    struct LateKey {
        int line = 0;
        std::int64_t late_by_ns = 0;
    };
    const std::optional<LateKey>& first_late_key() const { return first_late_key_; }

  private:
    std::vector<ScriptItem> items_;
    std::size_t next_ = 0;
    std::optional<LateKey> first_late_key_;
};

}  // namespace bkt
