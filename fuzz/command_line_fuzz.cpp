// Any argument list parses to either an error or options that hold together:
// the input is split into arguments at NUL bytes.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/run_limits.h"

namespace {
void require(bool condition) {
    if (!condition) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> arguments(1);
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0)
            arguments.emplace_back();
        else
            arguments.back() += char(data[i]);
    }
    const bkt::CommandLine command_line = bkt::parse_command_line(arguments);
    if (!command_line.error.empty()) return 0;
    const bkt::Options& options = command_line.options;
    require(options.scale >= 1 && options.scale <= 8);
    require(!(options.script_path && options.keys_text));
    if (options.max_time_seconds) {
        require(std::isfinite(*options.max_time_seconds) && *options.max_time_seconds >= 0);
        require(bkt::max_time_ns_from_seconds(*options.max_time_seconds).has_value());
    }
    // Computer players: each of 1P to 4P at most once, at a level 1 to 3; never
    // on a guest's command line nor in a replay.
    int players_seen = 0;
    for (const bkt::ComputerPick& pick : options.computer.picks) {
        require(pick.player >= 1 && pick.player <= 4 && pick.level >= 1 && pick.level <= 3);
        require((players_seen & (1 << pick.player)) == 0);
        players_seen |= 1 << pick.player;
    }
    if (!options.computer.empty()) require(!options.join_address && !options.replay_path);
    return 0;
}
