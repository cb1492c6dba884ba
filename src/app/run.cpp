#include "app/run.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>

#include "app/image_files.h"
#include "app/input_script.h"
#include "app/online_match.h"
#include "app/output_checks.h"
#include "app/recording_reader.h"
#include "app/recording_session.h"
#include "app/run_limits.h"
#include "app/script_player.h"
#include "app/script_source.h"
#include "app/stage_runner.h"
#include "app/window_backend.h"
#include "game/game.h"
#include "machine/cost_model.h"
#include "machine/machine.h"
#include "platform/headless/headless_host.h"
#include "platform/stop_signal.h"

namespace bkt {

namespace {

constexpr int bad_command_line_code = 2;
// Stopped before the settings file was read: nothing to save, nothing wrong.
constexpr int stopped_before_the_run_code = 0;
// The run went its way but a file it was asked to write could not be written.
constexpr int output_failed_code = 4;
constexpr std::int64_t default_time_after_script_ns = 60 * cost::ns_per_second;

// The items to play: the input script's, or the recording's for a replay.
// Nothing and a message when the file cannot be read or is not good.
std::optional<ScriptParseResult> scheduled_items(const Options& options, std::string& error) {
    if (options.replay_path) {
        const std::string& path = *options.replay_path;
        const ScriptSource source = read_bounded_file(path, "the recording '" + path + "'");
        if (!source.error.empty()) {
            error = source.error;
            return std::nullopt;
        }
        RecordingRead recording = read_recording(source.text);
        if (!recording.script.error.empty()) {
            error = path + ": " + recording.script.error;
            return std::nullopt;
        }
        if (recording.cut) {
            std::cerr << "boundarium: " << path << ": line " << recording.whole_lines + 1
                      << " has no line end (the recording was cut): replaying up to line "
                      << recording.whole_lines << '\n';
        }
        return std::move(recording.script);
    }
    ScriptSource source = read_script_source(options);
    if (!source.error.empty()) {
        error = source.error;
        return std::nullopt;
    }
    ScriptParseResult parsed = parse_input_script(source.text);
    if (parsed.error.empty() && parsed.recording_item_line != 0) {
        parsed.error = "script line " + std::to_string(parsed.recording_item_line) +
                       ": 'seed' and 'settings' belong in a recording (run it with --replay)";
    }
    if (!parsed.error.empty()) {
        error = parsed.error;
        return std::nullopt;
    }
    return parsed;
}

void report_late_replay(const Options& options, const ScriptPlayer& player) {
    if (!options.replay_path || !player.first_late_key()) return;
    const ScriptPlayer::LateKey& late = *player.first_late_key();
    std::cerr << "boundarium: " << *options.replay_path << ": the replay went out of step: the key"
              << " of line " << late.line << " arrived " << late.late_by_ns << " ns late\n";
}

std::int64_t time_limit_ns(const Options& options, const ScriptPlayer& script) {
    // The command line has refused a --max-time beyond the longest run; a
    // script's later times are never reached.
    if (options.max_time_seconds)
        return max_time_ns_from_seconds(*options.max_time_seconds).value_or(longest_run_ns);
    return add_time_ns(script.last_item_time_ns(), default_time_after_script_ns);
}

// Writes the files of the end of the run; false when one could not be written.
bool write_outputs(const Options& options, Machine& machine, const HeadlessHost* headless) {
    bool written = true;
    const auto report = [&](const std::string& error) {
        if (error.empty()) return;
        std::cerr << "boundarium: " << error << '\n';
        written = false;
    };
    if (options.screenshot_path) report(write_png(*options.screenshot_path, machine.framebuffer()));
    if (options.wav_path && headless)
        report(write_wav(*options.wav_path, headless->tones(), machine.now_ns()));
    return written;
}

// Whether every line of the trace reached the file: a full disk shows as a
// failed write at the latest when the stream is flushed and closed.
bool trace_file_written(std::ofstream& file, const std::string& path) {
    errno = 0;
    file.close();
    if (file) return true;
    const std::string reason = errno != 0 ? std::strerror(errno) : "a write failed";
    std::cerr << "boundarium: cannot write the trace file '" << path << "': " << reason
              << "; the trace is incomplete\n";
    return false;
}

}  // namespace

int run_program(const Options& options) {
    std::string error;
    std::optional<ScriptParseResult> parsed = scheduled_items(options, error);
    // A stop signal cuts a script read from a pipe short: the run has not begun.
    if (stop_signal_received()) return stopped_before_the_run_code;
    if (!parsed) {
        std::cerr << "boundarium: " << error << '\n';
        return bad_command_line_code;
    }
    error = check_run_outputs(options, parsed->script, default_settings_path);
    if (!error.empty()) {
        std::cerr << "boundarium: " << error << '\n';
        return bad_command_line_code;
    }
    ScriptPlayer player(std::move(parsed->script));

    std::ofstream trace_file;
    if (options.trace_path) {
        trace_file.open(*options.trace_path, std::ios::binary | std::ios::trunc);
        if (!trace_file) {
            std::cerr << "boundarium: cannot write the trace file '" << *options.trace_path
                      << "'\n";
            return bad_command_line_code;
        }
    }
    std::ostream* trace_out = options.trace_path ? &trace_file : nullptr;
    std::unique_ptr<OnlineMatch> online;
    if (online_play_requested(options)) {
        int code = 0;
        // A match in the window ends when the players end it, as a game does.
        const bool limited = options.headless || options.max_time_seconds;
        online = OnlineMatch::open(options,
                                   limited ? time_limit_ns(options, player) : longest_run_ns, code);
        if (!online) return code;
        trace_out = online->trace_stream(trace_out);
    }
    Trace trace(trace_out);

    std::unique_ptr<RunRecorder> recorder;
    if (options.record_path) {
        std::unique_ptr<RecordingWriter> writer =
            RecordingWriter::open(*options.record_path, error);
        if (!writer) {
            std::cerr << "boundarium: " << error << '\n';
            return bad_command_line_code;
        }
        recorder = std::make_unique<RunRecorder>(std::move(writer));
    }

    auto play = [&](Host& real_host, const HeadlessHost* headless) {
        Host& host = recorder ? recorder->host_for(real_host) : real_host;
        Machine machine(host, trace);
        Game game(machine);
        game.fixed_seed = options.seed;
        if (online) {
            online->prepare(game);
        } else if (options.replay_path) {
            // A replay never touches the disk's settings file, not even its leftovers.
            prepare_replay(game, *parsed);
        } else {
            auto disk = std::make_unique<DiskFileStore>(stop_signal_received);
            disk->remove_stale_temporaries(game.settings_path);
            game.file_store = std::move(disk);
        }
        if (recorder) recorder->attach(game);
        int code = run_stages(game);
        const bool outputs_written = write_outputs(options, machine, headless);
        if (!outputs_written || player.capture_failed()) code = output_failed_code;
        report_late_replay(options, player);
        machine.trace_event("end", [&](JsonWriter& w) { w.field("code", code); });
        trace.flush();
        if (options.trace_path && !trace_file_written(trace_file, *options.trace_path))
            code = output_failed_code;
        return code;
    };
    if (online && options.headless) {
        int code = 0;
        if (!online->gather(nullptr, code)) return code;
        return online->end(play(online->host(player, nullptr), nullptr));
    }
    if (options.headless) {
        HeadlessHost headless(player, time_limit_ns(options, player));
        return play(headless, &headless);
    }
    // Online, the match's host takes the script's keys and the window's.
    const std::optional<int> code = play_in_window(
        options, online ? nullptr : &player,
        [&](Host& host) {
            if (!online) return play(host, nullptr);
            int code = 0;
            if (!online->gather(&host, code)) return code;
            return online->end(play(online->host(player, &host), nullptr));
        },
        error);
    if (!code) {
        std::cerr << "boundarium: " << error << '\n';
        return 1;
    }
    return *code;
}

}  // namespace bkt
