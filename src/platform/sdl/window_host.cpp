// The window backend as the emulated PC's host: keeps virtual time in step with
// wall time, shows the screen about 60 times a second, turns window events into
// keys and plays the tones.
#include "platform/sdl/window_host.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <thread>

#include "machine/key_buffer.h"
#include "machine/machine.h"
#include "platform/sdl/sdl_handles.h"
#include "platform/sdl/square_wave_audio.h"
#include "platform/sdl/wall_clock.h"
#include "platform/sdl/wall_pacing.h"
#include "platform/sdl/window_display.h"
#include "platform/sdl/window_keyboard.h"
#include "platform/stop_signal.h"

namespace bkt {

namespace {

// Virtual time between two looks of the host while the game runs.
constexpr std::int64_t wake_step_ns = 1'000'000;
// Virtual time may run this far ahead of wall time before the host sleeps; it
// then sleeps in slices of at most pace_sleep_slice_ns.
constexpr std::int64_t min_sleep_ns = 1'000'000;
constexpr std::int64_t pace_sleep_slice_ns = 2'000'000;
// How often the window's events are fetched while the game runs.
constexpr std::int64_t event_interval_ns = 2'000'000;
// The sleep between looks while the game waits for a key.
constexpr std::int64_t idle_sleep_ns = 4'000'000;
// The display's rate: about 60 pictures a second.
constexpr std::int64_t present_interval_ns = 16'000'000;
// After the run has been stopped the host no longer needs to look often.
constexpr std::int64_t stopped_wake_step_ns = 1'000'000'000;

void sleep_ns(std::int64_t duration_ns) {
    std::this_thread::sleep_for(std::chrono::nanoseconds(duration_ns));
}

class WindowHost final : public Host {
  public:
    WindowHost(std::unique_ptr<WindowDisplay> display, ScheduledInput* script, bool replay,
               double speed)
        : display_(std::move(display)),
          audio_(SquareWaveAudio::open()),
          script_(script),
          replay_(replay),
          pacing_(speed) {
        SDL_StartTextInput();
    }
    WindowHost(const WindowHost&) = delete;
    WindowHost& operator=(const WindowHost&) = delete;
    ~WindowHost() override { SDL_StopTextInput(); }

    void on_clock(Machine& machine) override;
    void wait_for_key(Machine& machine) override;
    void on_tone(const ToneEvent& event) override;
    void on_mode_change(Machine& /*machine*/) override { display_->mark_dirty(); }

  private:
    void check_for_stop();
    void stop(StopReason reason);
    void pump_events(Machine& machine, std::int64_t wall_ns);
    void present_if_due(const Machine& machine, std::int64_t wall_ns);
    void keep_pace(Machine& machine);
    void take_key(Machine& machine, const std::string& key);
    // The wake time for the next look: soon, and never after the script's next
    // item, so that scripted keys arrive exactly at their time.
    std::int64_t next_wake_ns(const Machine& machine, std::int64_t step_ns) const;

    sdl::Library library_;  // first member: SDL_Quit runs after everything else closed
    std::unique_ptr<WindowDisplay> display_;
    std::unique_ptr<SquareWaveAudio> audio_;  // null: no sound device, silent
    ScheduledInput* script_;
    bool replay_;
    WallPacing pacing_;
    std::int64_t last_present_wall_ns_ = 0;
    std::int64_t last_events_wall_ns_ = 0;
    bool window_closed_ = false;
    std::optional<StopReason> stopped_;  // the run has been told to stop
};

void WindowHost::stop(StopReason reason) {
    stopped_ = reason;
    throw HostStop{reason};
}

void WindowHost::check_for_stop() {
    if (window_closed_) stop(StopReason::window_closed);
    if (stop_signal_received()) stop(StopReason::signal);
}

void WindowHost::pump_events(Machine& machine, std::int64_t wall_ns) {
    last_events_wall_ns_ = wall_ns;
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        if (event.type == SDL_QUIT ||
            (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE)) {
            if (!window_closed_) display_->hide();
            window_closed_ = true;
            continue;
        }
        if (event.type == SDL_WINDOWEVENT) {
            display_->mark_dirty();
            continue;
        }
        const KeyboardInput input = keyboard_input(event);
        if (input.toggle_fullscreen) display_->toggle_fullscreen();
        for (const std::string& key : input.keys) take_key(machine, key);
    }
}

void WindowHost::take_key(Machine& machine, const std::string& key) {
    if (!replay_) {
        machine.key_buffer().push(key);
        return;
    }
    // Watching a replay: only Esc counts, and it ends the run like closing.
    if (key == keys::esc) window_closed_ = true;
}

std::int64_t WindowHost::next_wake_ns(const Machine& machine, std::int64_t step_ns) const {
    const std::int64_t wake_ns = machine.now_ns() + step_ns;
    const std::optional<std::int64_t> next = script_ ? script_->next_time_ns() : std::nullopt;
    if (!next) return wake_ns;
    return std::max(machine.now_ns(), std::min(wake_ns, *next));
}

void WindowHost::present_if_due(const Machine& machine, std::int64_t wall_ns) {
    if (window_closed_ || wall_ns - last_present_wall_ns_ < present_interval_ns) return;
    last_present_wall_ns_ = wall_ns;
    display_->present(machine.framebuffer());
}

// Sleeps in short slices while virtual time is ahead of wall time, still
// answering the window in between. When the program is behind it goes on at
// once, so it catches up.
void WindowHost::keep_pace(Machine& machine) {
    for (;;) {
        const std::int64_t wall_ns = wall_clock_ns();
        const std::int64_t ahead_ns = pacing_.ahead_ns(machine.now_ns(), wall_ns);
        present_if_due(machine, wall_ns);
        if (ahead_ns < min_sleep_ns) return;
        sleep_ns(std::min(ahead_ns, pace_sleep_slice_ns));
        pump_events(machine, wall_clock_ns());
        check_for_stop();
    }
}

void WindowHost::on_clock(Machine& machine) {
    if (stopped_) {
        // The program is winding up (saving the settings): no more waiting.
        machine.set_host_wake_ns(machine.now_ns() + stopped_wake_step_ns);
        return;
    }
    check_for_stop();
    if (script_) script_->deliver_due(machine);
    const std::int64_t wall_ns = wall_clock_ns();
    if (wall_ns - last_events_wall_ns_ >= event_interval_ns) {
        pump_events(machine, wall_ns);
        check_for_stop();
    }
    keep_pace(machine);
    machine.set_host_wake_ns(next_wake_ns(machine, wake_step_ns));
}

void WindowHost::wait_for_key(Machine& machine) {
    if (stopped_) throw HostStop{*stopped_};
    for (;;) {
        check_for_stop();
        if (script_) script_->deliver_due(machine);
        pump_events(machine, wall_clock_ns());
        check_for_stop();
        if (!machine.key_buffer().empty()) break;
        present_if_due(machine, wall_clock_ns());
        sleep_ns(idle_sleep_ns);
        const std::int64_t wall_ns = wall_clock_ns();
        pacing_.ahead_ns(machine.now_ns(), wall_ns);  // sets the mapping when not yet set
        std::int64_t target_ns = pacing_.virtual_at(wall_ns);
        // Not past the script's next item: it comes exactly at its time.
        if (script_) target_ns = std::min(target_ns, script_->next_time_ns().value_or(target_ns));
        machine.advance_idle_to(target_ns);
    }
    machine.set_host_wake_ns(next_wake_ns(machine, wake_step_ns));
}

void WindowHost::on_tone(const ToneEvent& event) {
    if (!audio_ || stopped_) return;
    if (!pacing_.anchored()) pacing_.anchor(event.start_ns, wall_clock_ns());
    audio_->play(pacing_.wall_at(event.start_ns), pacing_.wall_duration(event.sounding_ns),
                 event.frequency_hz);
}

}  // namespace

std::unique_ptr<Host> create_window_host(const WindowOptions& options, ScheduledInput* script,
                                         std::string& error) {
    // SIGINT and SIGTERM are the program's own business (stop_signal.h).
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    std::unique_ptr<WindowDisplay> display = WindowDisplay::open(options, error);
    if (!display) {
        SDL_Quit();
        return nullptr;
    }
    return std::make_unique<WindowHost>(std::move(display), script, options.replay, options.speed);
}

}  // namespace bkt
