#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "machine/host.h"
#include "machine/machine.h"

namespace bkt {

// A plain screen of text that the window shows while the machines of an
// online match join or one waits for another: drawn on an emulated PC of its
// own (not the game's), which the window's host presents like any other
// picture. Its clock goes on from `start_ns` by the wall time that passes
// between two of its steps, at most a short step at a time: after a call
// that blocked for seconds (a connection tried) it is behind the window's
// pacing, which then takes up from it, never ahead, which would make the
// window sleep the difference away.
class WaitingScreen {
  public:
    // Lines of this many characters fit beside the screen's margin.
    static constexpr std::size_t line_chars = 76;
    // `text` in lines of at most `width` characters, broken between words (a
    // longer word has a line of its own).
    static std::vector<std::string> wrapped(std::string_view text, std::size_t width = line_chars);

    WaitingScreen(Host& window, std::int64_t start_ns);
    // Draws `lines` and lets the window present them before it returns, so
    // the words are up even when a blocking call comes next.
    void show(const std::vector<std::string>& lines);
    // Draws `lines` over the last (of at most 40 characters each) and goes
    // on at once: for words that change often (how far a replay is), after a
    // first show().
    void redraw(const std::vector<std::string>& lines);
    // Lets the window present the picture and see a closed window (HostStop);
    // the screen's clock follows the wall clock.
    void tick();
    // Keeps the picture up until a key is typed or, when `wall_limit_ns` is
    // not 0, that much wall time has passed; HostStop when the window closes.
    void hold(std::int64_t wall_limit_ns);

  private:
    // Moves the screen's clock on by the wall time since the last step and
    // lets the window look at it.
    void step();

    Trace quiet_;
    Machine screen_;
    std::int64_t last_step_wall_ns_;
};

}  // namespace bkt
