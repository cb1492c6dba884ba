#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "machine/host.h"
#include "platform/scheduled_input.h"
#include "platform/sdl/window_mailbox.h"
#include "platform/wall_pacing.h"

namespace bkt {

class SquareWaveAudio;

// How the run is watched: played live, or a replay at some speed.
struct WatchMode {
    // A replay: the player's keys are ignored, except Esc, which stops the run
    // as closing the window does (the recording's keys come from the script).
    bool replay = false;
    double speed = 1;  // virtual time per wall time
};

// The emulated PC's host on the game thread of the window backend. It keeps
// virtual time in step with wall time (wall_pacing.h: looks, frames, sleeps),
// sleeping until the next thing due (a look, a scripted key), takes the keys the window posts,
// hands the window a copy of the screen when the picture changed, and passes
// tones to the sound device. It never touches SDL's window or events.
class GameThreadHost final : public Host {
  public:
    // `audio` may be null (no sound device). `frame_interval_ns`: the display's
    // time between two pictures.
    GameThreadHost(WindowMailbox& mailbox, ScheduledInput* script, SquareWaveAudio* audio,
                   std::int64_t frame_interval_ns, WatchMode watch = {});

    void on_clock(Machine& machine) override;
    void wait_for_key(Machine& machine) override;
    void on_tone(const ToneEvent& event) override;
    void on_clock_resumed(Machine& machine, std::int64_t pause_ns) override;

    // The player's keys for which `refuses` says true are not taken (in a
    // battle, the sets the computer plays). May be empty.
    void hand_typed_keys_to(KeyTaker taker) override { key_taker_ = std::move(taker); }
    void refuse_keys(std::function<bool(const std::string& key)> refuses) {
        refuses_key_ = std::move(refuses);
    }
    // Laid over the pictures handed to the window for notice_wall_ns.
    void show_notice(const std::string& text) override;
    static constexpr std::int64_t notice_wall_ns = 5'000'000'000;

  private:
    void take_input(Machine& machine);
    // The player's keys for the key buffer; none while watching a replay. A
    // typed answer takes what the layout typed (PostedKey).
    std::vector<std::string> players_keys(const std::vector<PostedKey>& posted,
                                          bool awaiting_typed_keys);
    void deliver_script(Machine& machine);
    [[noreturn]] void stop(StopReason reason);
    // Posts a copy of the screen when it differs from the last one posted; true
    // when it did.
    bool hand_over_if_changed(const Machine& machine);
    // Sleeps while virtual time is ahead of wall time; an arriving key ends the
    // sleep early.
    void sleep_if_ahead(Machine& machine);
    void schedule_next_wake(Machine& machine);

    WindowMailbox& mailbox_;
    ScheduledInput* script_;
    SquareWaveAudio* audio_;
    std::int64_t frame_interval_ns_;
    bool replay_;
    std::function<bool(const std::string&)> refuses_key_;
    KeyTaker key_taker_;
    WallPacing pacing_;
    FrameCopy shown_;                 // the picture last handed over
    bool shown_with_notice_ = false;  // ... with the notice over it
    std::string notice_;
    std::int64_t notice_until_wall_ns_ = 0;
    std::int64_t last_show_wall_ns_ = 0;    // the last comparison with the picture shown
    std::int64_t key_watch_until_ns_ = -1;  // virtual: a key came, show its effect at once
    std::int64_t next_look_ns_ = 0;         // virtual: the next look
    bool picture_moving_ = true;            // the last look found a changed picture
    std::optional<StopReason> stopped_;
};

}  // namespace bkt
