#include "app/online_options.h"

#include <charconv>

#include "app/command_line.h"
#include "machine/printable_text.h"
#include "net/join_code.h"

namespace bkt {

namespace {

constexpr int fewest_machines = 2;
constexpr int most_machines = 4;
constexpr int longest_input_delay_ms = 1000;

bool read_number(std::string_view text, unsigned long low, unsigned long high, unsigned long& out) {
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
    return error == std::errc() && end == text.data() + text.size() && !text.empty() &&
           out >= low && out <= high;
}

bool read_port(std::string_view text, unsigned long low, std::uint16_t& port) {
    unsigned long value = 0;
    if (!read_number(text, low, 65535, value)) return false;
    port = std::uint16_t(value);
    return true;
}

// "ADDRESS[:PORT]": the address an IPv4 one or a host name.
std::string read_join_address(const std::string& text, Options& o) {
    const std::size_t colon = text.rfind(':');
    o.join_address = text.substr(0, colon);
    o.join_port = default_online_port;
    if (colon != std::string::npos &&
        !read_port(std::string_view(text).substr(colon + 1), 1, o.join_port))
        return "--join needs ADDRESS or ADDRESS:PORT with a port from 1 to 65535, not '" + text +
               "'";
    if (o.join_address->empty()) return "--join needs an address, not '" + text + "'";
    return {};
}

}  // namespace

bool parse_online_option(const std::vector<std::string>& arguments, std::size_t& i, Options& o,
                         std::string& error) {
    const std::string& option = arguments[i];
    const bool has_value = i + 1 < arguments.size();
    unsigned long number = 0;
    if (option == "--host") {
        o.host_machines = fewest_machines;
        if (has_value && !arguments[i + 1].empty() && arguments[i + 1][0] != '-') {
            if (!read_number(arguments[i + 1], fewest_machines, most_machines, number))
                error =
                    "--host takes a number of machines from 2 to 4, not '" + arguments[i + 1] + "'";
            o.host_machines = int(number);
            ++i;
        }
    } else if (option == "--join" || option == "--watch") {
        if (i + 2 >= arguments.size()) {
            error = option + " needs ADDRESS[:PORT] and the host's join code";
            return true;
        }
        o.watch = option == "--watch";
        error = read_join_address(arguments[i + 1], o);
        // Any case, with or without the dash: the code's own form goes on.
        if (const std::optional<std::string> code = net::normal_join_code(arguments[i + 2]))
            o.join_code = *code;
        else if (error.empty())
            error = "'" + printable_text(arguments[i + 2]) +
                    "' is not a join code: the host shows one of ten letters, such as " +
                    net::grouped_join_code("ACDEFGHJKM");
        i += 2;
    } else if (option == "--port") {
        if (!has_value || !read_port(arguments[i + 1], 0, o.port))
            error = "--port needs a UDP port from 0 to 65535 (0: any free port)";
        o.port_given = true;
        ++i;
    } else if (option == "--input-delay") {
        if (!has_value || !read_number(arguments[i + 1], 1, longest_input_delay_ms, number))
            error = "--input-delay needs a number of milliseconds from 1 to 1000";
        o.input_delay_ms = int(number);
        ++i;
    } else if (option == "--mute") {
        o.mute = true;
    } else if (option == "--wall-clock") {
        o.wall_clock = true;
    } else {
        return false;
    }
    return true;
}

bool online_play_requested(const Options& o) {
    return o.host_machines.has_value() || o.join_address.has_value();
}

std::string check_online_options(const Options& o) {
    const bool hosting = o.host_machines.has_value();
    const bool joining = o.join_address.has_value();
    if (hosting && joining) return "give either --host or --join, not both";
    if (!hosting && !joining) {
        if (o.port_given) return "--port needs --host";
        if (o.input_delay_ms) return "--input-delay needs --host";
        if (o.wall_clock) return "--wall-clock needs --host or --join";
        return {};
    }
    if (joining && o.port_given) return "a joining machine gives the port with --join ADDRESS:PORT";
    if (joining && o.input_delay_ms) return "the host chooses the input delay: no --input-delay";
    if (joining && o.seed) return "the host chooses the seed: no --seed";
    if (joining && o.max_time_seconds) return "the host chooses when the match ends: no --max-time";
    if (o.replay_path) return "a replay plays alone: no --host or --join";
    if (o.wav_path) return "--wav does not go with online play";
    if (o.wall_clock && !o.headless) return "--wall-clock needs --headless";
    return {};
}

}  // namespace bkt
