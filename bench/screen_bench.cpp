// Real time the menu and the title cost on this host: how many virtual seconds
// of each one real second simulates.
#include <benchmark/benchmark.h>

#include <limits>

#include "flow/flow_stages.h"
#include "game/game.h"
#include "machine/host.h"
#include "machine/key_buffer.h"
#include "machine/machine.h"

namespace bkt {
namespace {

// Presses Enter when the clock reaches the wake time, and whenever the program
// waits for a key: the menu then runs for exactly the time it is given.
class EnterPresser final : public Host {
  public:
    void on_clock(Machine& machine) override {
        machine.key_buffer().push(keys::enter);
        machine.set_host_wake_ns(std::numeric_limits<std::int64_t>::max());
    }
    void wait_for_key(Machine& machine) override { machine.key_buffer().push(keys::enter); }
};

struct Screens {
    Screens() {
        game.sound_switch = 1;
        game.menu_cursor_row = 7;
        game.kills_to_win = 1;
    }
    Trace trace;
    EnterPresser host;
    Machine machine{host, trace};
    Game game{machine};
};

void report_virtual_speed(benchmark::State& state, std::int64_t virtual_ns) {
    state.counters["virtual_s_per_real_s"] =
        benchmark::Counter(double(virtual_ns) / 1e9, benchmark::Counter::kIsRate);
}

// One virtual second of the set-up menu's loop, which redraws it without pause.
void BM_MenuVirtualSecond(benchmark::State& state) {
    Screens screens;
    const std::int64_t start_ns = screens.machine.now_ns();
    for (auto _ : state) {
        screens.machine.set_host_wake_ns(screens.machine.now_ns() + 1'000'000'000);
        benchmark::DoNotOptimize(setup_menu(screens.game));
    }
    report_virtual_speed(state, screens.machine.now_ns() - start_ns);
}
BENCHMARK(BM_MenuVirtualSecond)->Unit(benchmark::kMillisecond);

// The title drawn whole (sound off), Enter given at once.
void BM_TitleDrawing(benchmark::State& state) {
    Screens screens;
    screens.machine.set_host_wake_ns(std::numeric_limits<std::int64_t>::max());
    const std::int64_t start_ns = screens.machine.now_ns();
    for (auto _ : state) {
        screens.machine.set_mode(ScreenMode::text_80x25);  // the title sets its mode afresh
        benchmark::DoNotOptimize(title_screen(screens.game));
    }
    report_virtual_speed(state, screens.machine.now_ns() - start_ns);
}
BENCHMARK(BM_TitleDrawing)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace bkt
