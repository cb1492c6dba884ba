#include "platform/web/web_host.h"

#include <emscripten.h>

#include <array>
#include <string_view>

#include "machine/machine.h"
#include "platform/web/dom_keys.h"
#include "platform/web/page.h"

namespace bkt {

namespace {

// Virtual time between two looks of the host while the game runs.
constexpr std::int64_t wake_step_ns = 1'000'000;
// Ahead of wall time by this much, the game naps on a timer. Browsers make
// timers at least about 4 ms long once they follow each other; longer naps
// also mean fewer wake-ups, each of which costs the page some work.
constexpr std::int64_t min_nap_ns = 16'000'000;
// Even when it is behind, the game gives the browser its turn this often, so
// keys, pictures and sound keep flowing.
constexpr std::int64_t max_run_ns = 8'000'000;
// While waiting for a key: short waits while something is still to be shown
// or heard, long ones otherwise (a key ends the wait at once).
constexpr double busy_wait_ms = 15;
constexpr double idle_wait_ms = 100;
constexpr double hidden_wait_ms = 1000;
constexpr double ns_per_ms = 1e6;

std::int64_t wall_clock_ns() {
    return std::int64_t(emscripten_get_now() * ns_per_ms);
}

}  // namespace

void WebHost::take_key_events(Machine& machine) {
    std::array<char, 256> record{};
    for (;;) {
        const int length = bkt_page_take_key_event(record.data(), int(record.size()));
        if (length <= 0) return;
        const auto event =
            parse_dom_key_record(std::string_view(record.data(), std::size_t(length)));
        if (!event) continue;
        const KeyboardInput input = dom_key_input(*event);
        if (input.toggle_fullscreen) bkt_page_toggle_fullscreen();
        for (const std::string& key : input.keys) machine.key_buffer().push(key);
    }
}

// The game stands still while the tab is hidden, and goes on from the same
// virtual time when it is shown again.
void WebHost::pause_while_hidden(Machine& machine) {
    if (!bkt_page_hidden()) return;
    while (bkt_page_hidden()) bkt_page_wait_for_input(hidden_wait_ms);
    pacing_.anchor(machine.now_ns(), wall_clock_ns());
}

void WebHost::after_browser_turn(Machine& machine) {
    last_turn_wall_ns_ = wall_clock_ns();
    pause_while_hidden(machine);
    take_key_events(machine);
}

// Naps while virtual time is ahead of wall time; when the program is behind it
// goes on at once so it catches up, giving the browser a short turn now and
// then. The picture and the sound are brought up to date before each turn.
void WebHost::keep_pace(Machine& machine) {
    for (;;) {
        const std::int64_t wall_ns = wall_clock_ns();
        const std::int64_t ahead_ns = pacing_.ahead_ns(machine.now_ns(), wall_ns);
        const bool nap = ahead_ns >= min_nap_ns;
        if (!nap && wall_ns - last_turn_wall_ns_ < max_run_ns) return;
        display_.present_if_ready(machine.framebuffer(), wall_ns);
        audio_.feed(wall_ns);
        if (!nap) {
            bkt_page_yield();
            after_browser_turn(machine);
            return;
        }
        bkt_page_sleep_ms(double(ahead_ns) / ns_per_ms);
        after_browser_turn(machine);
    }
}

void WebHost::on_clock(Machine& machine) {
    keep_pace(machine);
    machine.set_host_wake_ns(machine.now_ns() + wake_step_ns);
}

void WebHost::wait_for_key(Machine& machine) {
    for (;;) {
        take_key_events(machine);
        if (!machine.key_buffer().empty()) break;
        const std::int64_t look_wall_ns = wall_clock_ns();
        const bool shown = display_.present_if_ready(machine.framebuffer(), look_wall_ns);
        audio_.feed(look_wall_ns);
        bkt_page_wait_for_input(shown && !audio_.sounding() ? idle_wait_ms : busy_wait_ms);
        last_turn_wall_ns_ = wall_clock_ns();
        pause_while_hidden(machine);
        const std::int64_t wall_ns = wall_clock_ns();
        pacing_.ahead_ns(machine.now_ns(), wall_ns);  // sets the mapping when not yet set
        machine.advance_idle_to(pacing_.virtual_at(wall_ns));
    }
    machine.set_host_wake_ns(machine.now_ns() + wake_step_ns);
}

void WebHost::on_tone(const ToneEvent& event) {
    const std::int64_t wall_ns = wall_clock_ns();
    if (!pacing_.anchored()) pacing_.anchor(event.start_ns, wall_ns);
    audio_.play(pacing_.wall_at(event.start_ns), wall_ns, event.sounding_ns, event.frequency_hz);
}

void WebHost::show_end(const Machine& machine, int exit_code) {
    display_.mark_dirty();
    while (!display_.present_if_ready(machine.framebuffer(), wall_clock_ns()))
        bkt_page_wait_for_input(busy_wait_ms);
    bkt_page_show_end(exit_code);
}

}  // namespace bkt
