#include "flow/calibration.h"

#include <cstdint>

#include "machine/key_buffer.h"

namespace bkt {

namespace {

constexpr std::int64_t one_second_ticks = 18;
constexpr int count_colour = 2;
constexpr float kept_fraction = 0.9f;

// The one-second event: armed once, it has occurred from its tick onwards.
class OneSecondEvent {
  public:
    explicit OneSecondEvent(const Machine& machine)
        : machine_(machine), due_tick_(machine.ticks() + one_second_ticks) {}
    bool occurred() const { return machine_.ticks() >= due_tick_; }

  private:
    const Machine& machine_;
    std::int64_t due_tick_;
};

void print_count(Game& game) {
    game.machine.print_number(game.calibration_count);
    game.machine.end_line();
}

}  // namespace

CalibrationEnd run_calibration(Game& game) {
    Machine& machine = game.machine;
    machine.trace_event("stage", [](JsonWriter& w) { w.field("name", "calibration"); });
    // Stays set if the run is stopped from outside (window closed, signal) in
    // the middle of the loop: then nothing may be saved.
    game.calibrating = true;

    machine.set_mode(ScreenMode::graphics_320x200);
    const OneSecondEvent event(machine);
    machine.set_text_colour(count_colour);
    // The event is looked at only between the loop's three steps; once it has
    // occurred the loop is left at that point for good.
    for (;;) {
        if (event.occurred()) break;
        game.calibration_count += 1;
        if (event.occurred()) break;
        print_count(game);
        if (event.occurred()) break;
        if (machine.read_key() == keys::esc) {
            game.calibrating = false;
            return CalibrationEnd::escaped;
        }
    }
    game.calibrating = false;

    print_count(game);
    game.pace = game.calibration_count * kept_fraction;
    machine.trace_event("calibrated", [&](JsonWriter& w) {
        w.field("count", game.calibration_count);
        w.field("pace", game.pace);
    });
    return CalibrationEnd::calibrated;
}

}  // namespace bkt
