#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/online_options.h"
#include "computer/computer_lineup.h"
#include "platform/pixel_style.h"

namespace bkt {

struct Options {
    bool headless = false;
    std::optional<std::string> script_path;  // "-" reads standard input
    std::optional<std::string> keys_text;
    std::optional<std::uint64_t> seed;
    std::optional<std::string> trace_path;
    std::optional<std::string> screenshot_path;
    std::optional<std::string> wav_path;
    std::optional<double> max_time_seconds;
    std::optional<std::string> record_path;  // write a recording of the run here
    std::optional<std::string> replay_path;  // run this recording
    double replay_speed = 1;                 // window: virtual time per wall time in a replay
    bool replay_speed_given = false;
    bool allow_captures = false;  // a replay may write its shot and text items
    int scale = 1;
    bool fullscreen = false;
    PixelStyle pixels = PixelStyle::sharp;
    bool verbose = false;
    // Make BKTSav.dat holding 0 when it is missing, once the game is about to
    // start (./play and the package's launcher ask for it).
    bool create_settings = false;
    bool key_places = false;  // window: the battle's keys by their places (US layout)
    // Online play (app/online_options.h).
    std::optional<int> host_machines;          // --host [N]: the machines of the match
    std::uint16_t port = default_online_port;  // --port: where the host listens
    bool port_given = false;
    std::optional<std::string> join_address;  // --join ADDRESS[:PORT] CODE
    bool join_by_code = false;                // --join CODE: found through the meeting point or LAN
    std::optional<std::string> meet_url;      // --meet URL
    std::uint16_t join_port = default_online_port;
    std::string join_code;
    bool watch = false;                 // --watch ADDRESS[:PORT] CODE: joins only to watch
    std::optional<int> input_delay_ms;  // --input-delay: D chosen by hand
    bool mute = false;                  // --mute: this machine plays silently
    bool wall_clock = false;            // --wall-clock: headless online play at wall speed
    // Computer players (app/computer_options.h): --computer PLAYERS at
    // --computer-level, and the lineup they come to.
    std::optional<std::string> computer_players;
    std::optional<int> computer_level;
    ComputerLineup computer;
    bool help = false;
    bool version = false;
};

struct CommandLine {
    Options options;
    std::string error;  // empty when the command line is good
};

CommandLine parse_command_line(const std::vector<std::string>& arguments);
// One line of --help: the option, its value's name (may be empty) and what it
// does ('\n' starts a continuation line). The manual page is made from these too.
struct HelpEntry {
    std::string_view option;
    std::string_view argument;
    std::string_view description;
};
std::span<const HelpEntry> help_entries();

std::string usage_text();
std::string version_text();

}  // namespace bkt
