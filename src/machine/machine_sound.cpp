// The emulated PC's tone generator and clock. A tone holds the sound channel for
// its duration; a tune's notes follow each other, and playing a tune returns when
// its last note has ended.
#include <algorithm>
#include <chrono>
#include <ctime>

#include "machine/cost_model.h"
#include "machine/machine.h"

namespace bkt {

namespace {
// Both limits are inclusive. A frequency outside them is a silence that still takes its full time.
constexpr int lowest_frequency_hz = 37;
constexpr int highest_frequency_hz = 32767;
// The longest stretch of idle virtual time between two host calls.
constexpr std::int64_t idle_slice_ns = 1'000'000;
}  // namespace

std::int64_t Machine::ticks() const {
    return cost::ticks_at(now_ns_);
}

// Moves the virtual clock in steps of at most 1 ms, shortened to stop exactly at the host's wake
// time: 2.5 ms from 0 goes 1, 2, 2.5. Once the wake time is reached, on_clock runs after each step
// until the host sets a later one. A target already passed returns at once.
void Machine::wait_until(std::int64_t target_ns) {
    while (now_ns_ < target_ns) {
        std::int64_t next_ns = std::min(target_ns, now_ns_ + idle_slice_ns);
        if (host_wake_ns_ > now_ns_) next_ns = std::min(next_ns, host_wake_ns_);
        now_ns_ = next_ns;
        if (now_ns_ >= host_wake_ns_) host_.on_clock(*this);
    }
}

// Jumps forward in one step without calling the host, and never moves the clock back.
void Machine::advance_idle_to(std::int64_t target_ns) {
    if (target_ns > now_ns_) now_ns_ = target_ns;
}

void Machine::pause_ns(std::int64_t duration_ns) {
    charge(cost::per_call_ns);
    // The pause counts from after the call's own cost.
    wait_until(now_ns_ + duration_ns);
}

// Reads the real local time, not the virtual clock, as seconds since midnight: 01:02:03.5 gives
// 3723.5.
double Machine::time_of_day_seconds() const {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&seconds, &local);
    const double fraction =
        std::chrono::duration<double>(now.time_since_epoch()).count() - double(seconds);
    return local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec + fraction;
}

void Machine::start_sound(const ToneEvent& event) {
    if (event.frequency_hz >= lowest_frequency_hz && event.frequency_hz <= highest_frequency_hz &&
        event.sounding_ns > 0)
        host_.on_tone(event);
}

void Machine::tone(int frequency_hz, double ticks) {
    charge(cost::per_call_ns);
    const std::int64_t units = tone_units(ticks);
    // Waits for the earlier sound to end, but not for this one: the call returns while its own
    // tone still holds the channel.
    wait_until(sound_busy_until_ns_);
    const ToneEvent event{now_ns_, units * cost::ns_per_sound_unit, frequency_hz};
    sound_busy_until_ns_ = now_ns_ + event.sounding_ns;
    trace_event("tone", [&](JsonWriter& w) {
        w.field("freq", frequency_hz);
        w.field("units", units);
    });
    start_sound(event);
}

void Machine::play_tune(std::string_view tune) {
    charge(cost::per_call_ns);
    trace_event("tune", [&](JsonWriter& w) { w.field("text", tune); });
    // The parser works on a member, so whatever state it leaves there is present for the next
    // tune.
    const std::vector<TuneNote> notes = parse_tune(tune, tune_state_);
    std::int64_t note_start_ns = std::max(now_ns_, sound_busy_until_ns_);
    for (const TuneNote& note : notes) {
        wait_until(note_start_ns);
        trace_event("tone", [&](JsonWriter& w) {
            w.field("freq", note.frequency_hz);
            w.field("units", note.length_units);
            w.field("note", true);
        });
        start_sound({note_start_ns, note.sounding_ns, note.frequency_hz});
        // Starts are added up from the note lengths, not from the sounding times, so a note that
        // sounds for less than its length leaves a gap before the next.
        note_start_ns += note.length_ns;
    }
    sound_busy_until_ns_ = std::max(sound_busy_until_ns_, note_start_ns);
    // A tune without notes still waits here for the sound before it to end.
    wait_until(note_start_ns);
}

}  // namespace bkt
