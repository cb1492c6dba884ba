// How fast the emulated PC runs on this host: real time per operation, and how
// many virtual seconds of work one real second buys.
#include <benchmark/benchmark.h>

#include "machine/machine.h"

namespace bkt {
namespace {

constexpr const char* fighter_figure =
    "C12R3 C4R2 C7U1R1L4 C4L2 C12U2 C4L1D4 C9D4R3H1L1U3R1D2 C4BU5UBU C14U1 C6L2D1BR C14R1 BD10 "
    "C0L2DR3DL3R3U2RU2LUR4U L4UR4URU2L4UR4UL5UR5UL7UR2UL2 L1D2BD3BR3D1";

void report_virtual_speed(benchmark::State& state, const Machine& machine) {
    state.counters["virtual_s_per_real_s"] =
        benchmark::Counter(double(machine.now_ns()) / 1e9, benchmark::Counter::kIsRate);
}

void BM_PrintNumberAndScroll(benchmark::State& state) {
    Trace trace;
    NullHost host;
    Machine machine(host, trace);
    machine.set_mode(ScreenMode::graphics_320x200);
    float count = 0;
    for (auto _ : state) {
        machine.print_number(++count);
        machine.end_line();
        benchmark::DoNotOptimize(machine.read_key());
    }
    report_virtual_speed(state, machine);
}
BENCHMARK(BM_PrintNumberAndScroll);

void BM_FighterFigure(benchmark::State& state) {
    Trace trace;
    NullHost host;
    Machine machine(host, trace);
    machine.set_mode(ScreenMode::graphics_320x200);
    machine.set_text_colour(15);
    for (auto _ : state) {
        machine.pen_at(33, 80);
        machine.draw_figure(fighter_figure);
    }
    report_virtual_speed(state, machine);
}
BENCHMARK(BM_FighterFigure);

}  // namespace
}  // namespace bkt
