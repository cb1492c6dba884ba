#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/input_script.h"
#include "app/replay_captures.h"
#include "machine/host.h"
#include "platform/scheduled_input.h"

namespace bkt {

// Plays an input script against the virtual clock, for either backend.
class ScriptPlayer final : public ScheduledInput {
  public:
    explicit ScriptPlayer(InputScript script);

    // Captures are then written as new files only (a replay's: app/replay_captures.h).
    void write_captures_as_new_files() { new_files_ = NewFileWriter(); }
    // Keys for which `ignored` says true are passed over when their time
    // comes, as if typed and not taken (a set the computer plays).
    void ignore_keys(std::function<bool(const std::string& key)> ignored) {
        ignored_ = std::move(ignored);
    }

    // Carries out every item due at machine.now_ns(), in order: keys go into the
    // key buffer (a scripted key waits while the buffer is full, so a script never
    // loses keys), screenshots and text dumps are written, a stop item throws
    // HostStop.
    void deliver_due(Machine& machine) override;

    bool finished() const { return next_ >= script_.items.size(); }
    // Time of the next item not yet carried out.
    std::optional<std::int64_t> next_time_ns() const override;
    // Time of the script's last item (0 for an empty script).
    std::int64_t last_item_time_ns() const;
    // A screenshot or text dump could not be written (the message went to stderr).
    bool capture_failed() const { return capture_failed_; }

    // The first key that reached the buffer later than its time, if any: a
    // replay's keys must arrive exactly on time.
    struct LateKey {
        int line = 0;
        std::int64_t late_by_ns = 0;
    };
    const std::optional<LateKey>& first_late_key() const { return first_late_key_; }

  private:
    // Starts on item `next_`.
    void begin_item();
    // Puts the due keys of a key item into the buffer; false when it is full.
    bool deliver_keys(Machine& machine, const ScriptItem& item);

    InputScript script_;
    std::size_t next_ = 0;
    std::size_t next_key_byte_ = 0;  // within the current key item
    // Writes a capture file's bytes.
    std::string write_capture(const std::string& path, std::string_view bytes);

    bool capture_failed_ = false;
    std::optional<NewFileWriter> new_files_;
    std::optional<LateKey> first_late_key_;
    std::function<bool(const std::string&)> ignored_;
};

}  // namespace bkt
