#include "app/run.h"

#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <sstream>

#include "app/image_files.h"
#include "app/input_script.h"
#include "app/script_player.h"
#include "app/stage_runner.h"
#include "battle/slot_table.h"
#include "game/game.h"
#include "machine/cost_model.h"
#include "machine/machine.h"
#include "platform/headless/headless_host.h"
#include "platform/sdl/window_host.h"
#include "platform/stop_signal.h"

namespace bkt {

namespace {

constexpr int bad_command_line_code = 2;
// Stopped before the settings file was read: nothing to save, nothing wrong.
constexpr int stopped_before_the_run_code = 0;
constexpr double default_time_after_script_s = 60.0;

// Reads the input script named by the options; nullopt and a message on failure.
std::optional<std::string> script_text(const Options& options, std::string& error) {
    if (options.keys_text) return *options.keys_text;
    if (!options.script_path) return std::string();
    if (*options.script_path == "-") {
        return std::string(std::istreambuf_iterator<char>(std::cin), {});
    }
    std::ifstream in(*options.script_path, std::ios::binary);
    if (!in) {
        error = "cannot read the script file '" + *options.script_path + "'";
        return std::nullopt;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::int64_t time_limit_ns(const Options& options, const ScriptPlayer& script) {
    if (options.max_time_seconds)
        return std::int64_t(*options.max_time_seconds * double(cost::ns_per_second));
    return script.last_item_time_ns() +
           std::int64_t(default_time_after_script_s * double(cost::ns_per_second));
}

void write_outputs(const Options& options, Machine& machine, const HeadlessHost* headless) {
    if (options.screenshot_path) {
        const std::string error = write_png(*options.screenshot_path, machine.framebuffer());
        if (!error.empty()) std::cerr << "boundarium: " << error << '\n';
    }
    if (options.wav_path && headless) {
        const std::string error = write_wav(*options.wav_path, headless->tones(), machine.now_ns());
        if (!error.empty()) std::cerr << "boundarium: " << error << '\n';
    }
}

}  // namespace

int run_program(const Options& options) {
    std::string error;
    const std::optional<std::string> script = script_text(options, error);
    // A stop signal cuts a script read from a pipe short: the run has not begun.
    if (stop_signal_received()) return stopped_before_the_run_code;
    if (!script) {
        std::cerr << "boundarium: " << error << '\n';
        return bad_command_line_code;
    }
    ScriptParseResult parsed = parse_input_script(*script);
    if (!parsed.error.empty()) {
        std::cerr << "boundarium: " << parsed.error << '\n';
        return bad_command_line_code;
    }
    ScriptPlayer player(std::move(parsed.items));

    std::ofstream trace_file;
    if (options.trace_path) {
        trace_file.open(*options.trace_path, std::ios::binary | std::ios::trunc);
        if (!trace_file) {
            std::cerr << "boundarium: cannot write the trace file '" << *options.trace_path
                      << "'\n";
            return bad_command_line_code;
        }
    }
    Trace trace(options.trace_path ? &trace_file : nullptr);

    auto play = [&](Host& host, const HeadlessHost* headless) {
        Machine machine(host, trace);
        Game game(machine);
        game.fixed_seed = options.seed;
        auto disk = std::make_unique<DiskFileStore>(stop_signal_received);
        disk->remove_stale_temporaries(game.settings_path);
        game.file_store = std::move(disk);
        const int code = run_stages(game);
        write_outputs(options, machine, headless);
        machine.trace_event("end", [&](JsonWriter& w) { w.field("code", code); });
        trace.flush();
        return code;
    };
    if (options.headless) {
        HeadlessHost headless(player, time_limit_ns(options, player));
        return play(headless, &headless);
    }
    WindowOptions window;
    window.scale = options.scale;
    window.fullscreen = options.fullscreen;
    window.pixels = options.pixels;
    window.verbose = options.verbose;
    window.icon_figure = place(PlaceId::fighter_1).figure;
    const std::optional<int> code = run_in_window(
        window, &player, [&](Host& host) { return play(host, nullptr); }, error);
    if (!code) {
        std::cerr << "boundarium: " << error << '\n';
        return 1;
    }
    return *code;
}

}  // namespace bkt
