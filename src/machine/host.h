#pragma once
#include <cstdint>
#include <functional>
#include <string>

namespace bkt {

class Machine;

// One sounding tone or note, at the virtual time the game gave it.
struct ToneEvent {
    std::int64_t start_ns = 0;
    std::int64_t sounding_ns = 0;  // how long the square wave sounds
    int frequency_hz = 0;
};

// Why a host stopped the program from outside the game.
enum class StopReason {
    script_exhausted,  // headless: waiting for input the script will never give
    time_limit,        // headless: --max-time reached
    window_closed,     // window: the player closed it
    signal,            // SIGINT or SIGTERM
    match_ended,       // online: the match ended early here (host gone, out of step)
};

// Thrown by a host from inside a machine call to end the run. The game never
// catches it; the run loop does, and decides whether to save (see app/run.cpp).
struct HostStop {
    StopReason reason;
};

// A backend: what the emulated PC needs from the real world. The headless host
// feeds scripted keys on the virtual clock; the window host shows the screen,
// plays the sound and keeps virtual time in step with wall time.
class Host {
  public:
    virtual ~Host() = default;

    // The virtual clock has reached the wake time the host last asked for
    // (Machine::set_host_wake_ns). Deliver due keys, present, sleep, ... and set
    // the next wake time. May throw HostStop.
    virtual void on_clock(Machine& machine) = 0;

    // The program cannot go on without a key and the key buffer is empty. Block
    // (advancing the virtual clock with Machine::advance_idle_to) until a key is
    // in the buffer, or throw HostStop.
    virtual void wait_for_key(Machine& machine) = 0;

    // A tone or note starts at event.start_ns (never earlier than an earlier one).
    virtual void on_tone(const ToneEvent& /*event*/) {}

    // The screen mode changed (the window resizes its picture).
    virtual void on_mode_change(Machine& /*machine*/) {}
    // The clock stood still a while (an online match waited for the other
    // machines, or has just begun) and goes on from the machine's time now,
    // after `pause_ns` more of wall time: a host that keeps virtual time in
    // step with wall time takes up from there (or, after a short stand, makes
    // it up: the page, whose waits come often).
    virtual void on_clock_resumed(Machine& /*machine*/, std::int64_t /*pause_ns*/) {}

    // Where the keys the player types go: into the machine's key buffer,
    // until an online match hands the window's host a taker of its own,
    // which stamps each key and sends it to the others before the game sees
    // it. A host that takes no keys from a player ignores this.
    using KeyTaker = std::function<void(const std::string& key)>;
    virtual void hand_typed_keys_to(KeyTaker /*taker*/) {}

    // Words for the player that the game does not say (an online match: a
    // machine has left), shown over the picture for a few seconds by a host
    // that shows one; the machine's own screen stays as it is. Empty: none.
    virtual void show_notice(const std::string& /*text*/) {}
};

// A host for benchmarks: nothing arrives, so waiting for a key stops the run.
// (Unit tests use tests/unit/test_host.h, which also stops a run that never waits.)
class NullHost final : public Host {
  public:
    void on_clock(Machine& machine) override;
    void wait_for_key(Machine& machine) override;
};

}  // namespace bkt
