#include "platform/sdl/game_thread_host.h"

#include <algorithm>
#include <utility>

#include "machine/key_buffer.h"
#include "machine/machine.h"
#include "platform/notice_overlay.h"
#include "platform/sdl/square_wave_audio.h"
#include "platform/steady_time.h"
#include "platform/stop_signal.h"

namespace bkt {

namespace {

// After a key, the screen is looked at this often (virtual time) so that the
// key's effect is shown at once, for at most key_watch_ns.
constexpr std::int64_t key_watch_step_ns = 1'000'000;
constexpr std::int64_t key_watch_ns = 40'000'000;
// While the picture stands still the looks come this many frames apart, and
// the game leads wall time by up to that much; a key ends any sleep early, so
// this costs no reaction time.
constexpr std::int64_t still_look_frames = 4;
// A picture a little early for its frame still counts as due (timer jitter).
constexpr std::int64_t present_slack_ns = 2'000'000;
// After the run has been stopped the host no longer needs to look often.
constexpr std::int64_t stopped_wake_step_ns = 1'000'000'000;

}  // namespace

GameThreadHost::GameThreadHost(WindowMailbox& mailbox, ScheduledInput* script,
                               SquareWaveAudio* audio, std::int64_t frame_interval_ns,
                               WatchMode watch)
    : mailbox_(mailbox),
      script_(script),
      audio_(audio),
      frame_interval_ns_(frame_interval_ns),
      replay_(watch.replay),
      pacing_(watch.speed) {}

void GameThreadHost::stop(StopReason reason) {
    stopped_ = reason;
    throw HostStop{reason};
}

void GameThreadHost::take_input(Machine& machine) {
    WindowInput input = mailbox_.take_input();
    if (input.stop) stop(*input.stop);
    if (stop_signal_received()) stop(StopReason::signal);
    const std::vector<std::string> taken = players_keys(input.keys, machine.awaiting_typed_keys());
    if (taken.empty()) return;
    for (const std::string& key : taken) {
        if (key_taker_)
            key_taker_(key);
        else
            machine.key_buffer().push(key);
    }
    key_watch_until_ns_ = machine.now_ns() + key_watch_ns;
}

std::vector<std::string> GameThreadHost::players_keys(const std::vector<PostedKey>& posted,
                                                      bool awaiting_typed_keys) {
    std::vector<std::string> taken;
    for (const PostedKey& press : posted) {
        const std::string& key = press.taken(awaiting_typed_keys);
        if (key.empty()) continue;
        if (replay_ && key == keys::esc) stop(StopReason::window_closed);
        if (!replay_ && !(refuses_key_ && refuses_key_(key))) taken.push_back(key);
    }
    return taken;
}

void GameThreadHost::deliver_script(Machine& machine) {
    if (!script_) return;
    const std::optional<std::int64_t> due = script_->next_time_ns();
    if (!due || *due > machine.now_ns()) return;
    const std::size_t keys_before = machine.key_buffer().size();
    script_->deliver_due(machine);
    // Only a key's effect is worth showing at once (the computer players'
    // input is due every few milliseconds in a battle, mostly with no key).
    if (machine.key_buffer().size() != keys_before)
        key_watch_until_ns_ = machine.now_ns() + key_watch_ns;
}

void GameThreadHost::show_notice(const std::string& text) {
    notice_ = text;
    notice_until_wall_ns_ = steady_now_ns() + notice_wall_ns;
}

bool GameThreadHost::hand_over_if_changed(const Machine& machine) {
    const Framebuffer& screen = machine.framebuffer();
    const std::span<const std::uint8_t> pixels = screen.pixels();
    if (!notice_.empty() && steady_now_ns() >= notice_until_wall_ns_) notice_.clear();
    if (notice_.empty() && !shown_with_notice_) {
        if (screen.width() == shown_.width_px && screen.height() == shown_.height_px &&
            std::equal(pixels.begin(), pixels.end(), shown_.pixels.begin(), shown_.pixels.end()))
            return false;
        shown_.width_px = screen.width();
        shown_.height_px = screen.height();
        shown_.pixels.assign(pixels.begin(), pixels.end());
        mailbox_.post_frame(shown_);
        return true;
    }
    // With a notice (or just after one) the picture is a copy with the words
    // laid over it.
    FrameCopy picture{screen.width(), screen.height(), {pixels.begin(), pixels.end()}};
    if (!notice_.empty()) lay_notice_over(picture.pixels, machine.mode(), notice_);
    shown_with_notice_ = !notice_.empty();
    if (picture.width_px == shown_.width_px && picture.height_px == shown_.height_px &&
        picture.pixels == shown_.pixels)
        return false;
    shown_ = std::move(picture);
    mailbox_.post_frame(shown_);
    return true;
}

void GameThreadHost::sleep_if_ahead(Machine& machine) {
    // The picture was handed over already: the window's thread shows it at the
    // display's next frame, which this sleep reaches.
    Look look;
    look.ahead_ns = pacing_.ahead_ns(machine.now_ns(), steady_now_ns());
    if (plan_look(look).sleep_ns == 0) return;
    if (mailbox_.wait_for_input(pacing_.wall_at(machine.now_ns()))) take_input(machine);
}

void GameThreadHost::schedule_next_wake(Machine& machine) {
    const std::int64_t now_ns = machine.now_ns();
    // A look already passed (skipped while watching for a key's effect) is the
    // next wake, not a reason to look at every nanosecond.
    std::int64_t wake_ns = next_look_ns_ > now_ns ? next_look_ns_ : now_ns + key_watch_step_ns;
    if (now_ns < key_watch_until_ns_) wake_ns = std::min(wake_ns, now_ns + key_watch_step_ns);
    if (script_) {
        if (const std::optional<std::int64_t> due = script_->next_time_ns())
            wake_ns = std::min(wake_ns, std::max(*due, now_ns + 1));
    }
    machine.set_host_wake_ns(std::max(wake_ns, now_ns + 1));
}

void GameThreadHost::on_clock(Machine& machine) {
    if (stopped_) {
        // The program is winding up (saving the settings): no more waiting.
        machine.set_host_wake_ns(machine.now_ns() + stopped_wake_step_ns);
        return;
    }
    take_input(machine);
    deliver_script(machine);
    const std::int64_t now_ns = machine.now_ns();
    const bool key_watch = now_ns < key_watch_until_ns_;
    if (key_watch || now_ns >= next_look_ns_) {
        const std::int64_t wall_ns = steady_now_ns();
        const bool may_show = wall_ns - last_show_wall_ns_ >= frame_interval_ns_ - present_slack_ns;
        if (key_watch || may_show) {
            last_show_wall_ns_ = wall_ns;
            const bool changed = hand_over_if_changed(machine);
            if (key_watch && changed) key_watch_until_ns_ = -1;  // shown: back to the pace
            if (!key_watch) picture_moving_ = changed;
        }
    }
    if (now_ns >= next_look_ns_ && !(now_ns < key_watch_until_ns_)) {
        sleep_if_ahead(machine);
        const std::int64_t step_wall_ns =
            picture_moving_ ? frame_interval_ns_ : still_look_frames * frame_interval_ns_;
        next_look_ns_ = machine.now_ns() + pacing_.virtual_duration(step_wall_ns);
    }
    schedule_next_wake(machine);
}

void GameThreadHost::wait_for_key(Machine& machine) {
    if (stopped_) throw HostStop{*stopped_};
    for (;;) {
        take_input(machine);
        deliver_script(machine);
        if (!machine.key_buffer().empty()) break;
        // Waiting for a key, the picture is what the player must see now.
        const std::int64_t wall_ns = steady_now_ns();
        hand_over_if_changed(machine);
        pacing_.ahead_ns(machine.now_ns(), wall_ns);  // sets the mapping when not yet set
        std::optional<std::int64_t> deadline_wall_ns;
        if (script_) {
            if (const std::optional<std::int64_t> due = script_->next_time_ns())
                deadline_wall_ns = pacing_.wall_at(*due);
        }
        mailbox_.wait_for_input(deadline_wall_ns);
        std::int64_t idle_to_ns = pacing_.virtual_at(steady_now_ns());
        // Not past the script's next item: it comes exactly at its time.
        if (script_)
            idle_to_ns = std::min(idle_to_ns, script_->next_time_ns().value_or(idle_to_ns));
        machine.advance_idle_to(idle_to_ns);
    }
    next_look_ns_ = machine.now_ns();
    schedule_next_wake(machine);
}

// The clock stood still, or jumped ahead (an online machine that replayed
// the match so far): the pictures go on from here at the wall clock's pace,
// rather than waiting for the wall clock to get where the clock jumped.
void GameThreadHost::on_clock_resumed(Machine& machine, std::int64_t pause_ns) {
    pacing_.anchor(machine.now_ns(), steady_now_ns() + pause_ns);
    next_look_ns_ = machine.now_ns();
}

void GameThreadHost::on_tone(const ToneEvent& event) {
    if (!audio_ || stopped_) return;
    if (!pacing_.anchored()) pacing_.anchor(event.start_ns, steady_now_ns());
    // The sound device plays in wall time: in a replay watched faster or slower
    // the tones and the distances between them (which keep a tune together)
    // shrink or stretch with the speed.
    ToneEvent heard = event;
    heard.start_ns = pacing_.wall_duration(event.start_ns);
    heard.sounding_ns = pacing_.wall_duration(event.sounding_ns);
    audio_->play(heard, pacing_.wall_at(event.start_ns));
}

}  // namespace bkt
