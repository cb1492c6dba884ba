#pragma once
#include <cstdint>

#include "machine/host.h"
#include "platform/wall_pacing.h"
#include "platform/web/web_audio.h"
#include "platform/web/web_display.h"

namespace bkt {

// The browser backend as the emulated PC's host: keeps virtual time in step
// with wall time, giving the browser its turn between steps; shows the screen
// on the page's canvas, turns the page's key events into keys and plays the
// tones through Web Audio. While the tab is hidden the game stands still.
class WebHost final : public Host {
  public:
    void on_clock(Machine& machine) override;
    void wait_for_key(Machine& machine) override;
    void on_tone(const ToneEvent& event) override;
    void on_mode_change(Machine& /*machine*/) override { display_.mark_dirty(); }

    // The program has ended: the last picture stays, and the page says so.
    void show_end(const Machine& machine, int exit_code);

  private:
    void take_key_events(Machine& machine);
    void after_browser_turn(Machine& machine);
    void pause_while_hidden(Machine& machine);
    void sleep(Machine& machine, std::int64_t duration_ns);
    void look(Machine& machine);
    void schedule_next_look(Machine& machine);

    WebDisplay display_;
    WebAudio audio_;
    WallPacing pacing_;
    std::int64_t last_turn_wall_ns_ = 0;
};

}  // namespace bkt
