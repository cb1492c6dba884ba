#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "machine/host.h"
#include "platform/scheduled_input.h"
#include "platform/wall_pacing.h"
#include "platform/web/web_audio.h"
#include "platform/web/web_display.h"
#include "platform/web/web_inputs.h"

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
    void on_clock_resumed(Machine& machine, std::int64_t pause_ns) override;

    // The program has ended: the last picture stays, and the page says so; it
    // keeps no file from now on.
    void show_end(const Machine& machine, int exit_code);

    // The file the page stores when it is hidden or left, since a closed tab
    // never comes back to save: `text_now` gives the file's text as the game
    // would save it at that moment, or nothing while nothing is to be saved.
    // The page is handed the text before each of its turns and writes it
    // itself, so no game code runs out of turn.
    void keep_on_page_close(std::string path, std::function<std::string()> text_now);

    // Items to carry out as the clock reaches them (the computer players'
    // keys), as a script's are; may be null.
    void play_scheduled(ScheduledInput* scheduled) { scheduled_ = scheduled; }
    // The player's keys and controls for which `refuses` says true are not
    // taken (in a battle, the sets the computer plays).
    void hand_typed_keys_to(KeyTaker taker) override {
        inputs_.hand_typed_keys_to(std::move(taker));
    }
    void refuse_keys(std::function<bool(const std::string& key)> refuses) {
        inputs_.refuse_keys(std::move(refuses));
    }

  private:
    void take_key_events(Machine& machine);
    void after_browser_turn(Machine& machine);
    void pause_while_hidden(Machine& machine);
    void sleep(Machine& machine, std::int64_t duration_ns);
    void look(Machine& machine);
    void schedule_next_look(Machine& machine);
    void hand_kept_file_to_page();
    void deliver_scheduled(Machine& machine);

    WebDisplay display_;
    WebAudio audio_;
    WebInputs inputs_;
    WallPacing pacing_;
    ScheduledInput* scheduled_ = nullptr;
    std::string kept_path_;
    std::function<std::string()> kept_text_now_;
    std::string kept_text_handed_;
};

}  // namespace bkt
