#include "platform/web/web_host.h"

#include <emscripten.h>

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

#include "machine/machine.h"
#include "platform/web/page.h"

namespace bkt {

namespace {

// While the picture stands still the game leads wall time by up to this many
// display frames before it sleeps. A key waits at most that long to be taken.
// While a tone sounds, sleeps stay within one frame, well inside the sound
// feed's lead.
constexpr int still_lead_frames = 2;
constexpr int sounding_lead_frames = 1;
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
    inputs_.take(machine, wall_clock_ns());
}

// The game stands still while the tab is hidden, and goes on from the same
// virtual time when it is shown again.
void WebHost::pause_while_hidden(Machine& machine) {
    if (!bkt_page_hidden()) return;
    while (bkt_page_hidden()) bkt_page_wait_for_input(hidden_wait_ms);
    pacing_.anchor(machine.now_ns(), wall_clock_ns());
}

// After a short wait for the others the game makes up the time it stood
// still, so that an online match keeps the wall clock's pace; after a long
// one (or at the start) the pictures go on from here, rather than racing.
void WebHost::on_clock_resumed(Machine& machine, std::int64_t pause_ns) {
    pacing_.resume(machine.now_ns(), wall_clock_ns(), pause_ns);
}

void WebHost::after_browser_turn(Machine& machine) {
    pause_while_hidden(machine);
    take_key_events(machine);
}

void WebHost::sleep(Machine& machine, std::int64_t duration_ns) {
    bkt_page_sleep_ms(double(duration_ns) / ns_per_ms);
    after_browser_turn(machine);
}

// Once a display frame of virtual time (plan_look): a changed screen is shown
// when its virtual time comes round on the wall clock, so the game wakes about
// once a picture; a still screen lets the game lead a little before it sleeps.
// When the game is behind it goes on at once, giving the browser a short turn
// now and then.
void WebHost::look(Machine& machine) {
    // The browser may have had its turn in another's wait (an online match's
    // network): what came meanwhile is taken now.
    after_browser_turn(machine);
    const std::int64_t wall_ns = wall_clock_ns();
    Look look;
    look.ahead_ns = pacing_.ahead_ns(machine.now_ns(), wall_ns);
    const std::int64_t show_wall_ns = wall_ns + std::max<std::int64_t>(look.ahead_ns, 0);
    look.picture_changed = display_.changed(machine.framebuffer());
    look.may_show = look.picture_changed && display_.may_show_at(show_wall_ns);
    look.lead_ns = (audio_.sounding() ? sounding_lead_frames : still_lead_frames) *
                   WebDisplay::frame_interval_ns();
    const LookPlan plan = plan_look(look);
    if (plan.sleep_ns > 0) sleep(machine, plan.sleep_ns);
    // The picture's own time: a timer that wakes a little late must not make
    // the next picture seem too soon.
    if (plan.show) display_.present(machine.framebuffer(), show_wall_ns);
    audio_.feed(wall_clock_ns());
    if (bkt_page_ms_since_turn() * ns_per_ms >= double(max_run_ns)) {
        bkt_page_yield();
        after_browser_turn(machine);
    }
}

// The next look comes a display frame of virtual time later, or at the next
// scheduled item.
void WebHost::schedule_next_look(Machine& machine) {
    std::int64_t wake_ns =
        machine.now_ns() + pacing_.virtual_duration(WebDisplay::frame_interval_ns());
    if (scheduled_) {
        if (const std::optional<std::int64_t> due = scheduled_->next_time_ns())
            wake_ns = std::min(wake_ns, std::max(*due, machine.now_ns() + 1));
    }
    machine.set_host_wake_ns(wake_ns);
}

void WebHost::deliver_scheduled(Machine& machine) {
    if (!scheduled_) return;
    const std::optional<std::int64_t> due = scheduled_->next_time_ns();
    if (due && *due <= machine.now_ns()) scheduled_->deliver_due(machine);
}

void WebHost::keep_on_page_close(std::string path, std::function<std::string()> text_now) {
    kept_path_ = std::move(path);
    kept_text_now_ = std::move(text_now);
}

// The game changes what is to be kept only while it runs, never during the
// page's turns, which all come within the host's own calls.
void WebHost::hand_kept_file_to_page() {
    if (!kept_text_now_) return;
    std::string text = kept_text_now_();
    if (text == kept_text_handed_) return;
    kept_text_handed_ = std::move(text);
    bkt_page_keep_file(kept_path_.c_str(), kept_text_handed_.c_str());
}

void WebHost::on_clock(Machine& machine) {
    hand_kept_file_to_page();
    look(machine);
    deliver_scheduled(machine);
    schedule_next_look(machine);
}

void WebHost::wait_for_key(Machine& machine) {
    hand_kept_file_to_page();
    for (;;) {
        take_key_events(machine);
        deliver_scheduled(machine);
        if (!machine.key_buffer().empty()) break;
        const std::int64_t look_wall_ns = wall_clock_ns();
        const bool changed = display_.changed(machine.framebuffer());
        if (changed && display_.may_show_at(look_wall_ns))
            display_.present(machine.framebuffer(), look_wall_ns);
        audio_.feed(look_wall_ns);
        bkt_page_wait_for_input(inputs_.wait_ms(
            !changed && !audio_.sounding() ? idle_wait_ms : busy_wait_ms, wall_clock_ns()));
        pause_while_hidden(machine);
        const std::int64_t wall_ns = wall_clock_ns();
        pacing_.ahead_ns(machine.now_ns(), wall_ns);  // sets the mapping when not yet set
        std::int64_t idle_to_ns = pacing_.virtual_at(wall_ns);
        // Not past the next scheduled item: it comes exactly at its time.
        if (scheduled_)
            idle_to_ns = std::min(idle_to_ns, scheduled_->next_time_ns().value_or(idle_to_ns));
        machine.advance_idle_to(idle_to_ns);
    }
    schedule_next_look(machine);
}

void WebHost::on_tone(const ToneEvent& event) {
    const std::int64_t wall_ns = wall_clock_ns();
    if (!pacing_.anchored()) pacing_.anchor(event.start_ns, wall_ns);
    audio_.play(pacing_.wall_at(event.start_ns), wall_ns, event.sounding_ns, event.frequency_hz);
}

void WebHost::show_end(const Machine& machine, int exit_code) {
    // The game has saved what it saves on its own way out: a text handed over
    // earlier may be older than that.
    kept_text_now_ = nullptr;
    if (!kept_text_handed_.empty()) bkt_page_keep_file(kept_path_.c_str(), "");
    kept_text_handed_.clear();
    display_.mark_dirty();
    display_.changed(machine.framebuffer());
    while (!display_.may_show_at(wall_clock_ns())) bkt_page_wait_for_input(busy_wait_ms);
    display_.present(machine.framebuffer(), wall_clock_ns());
    bkt_page_show_end(exit_code);
}

}  // namespace bkt
