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
    return 0;
}
