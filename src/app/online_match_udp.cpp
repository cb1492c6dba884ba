// Opening a match from the command line: UDP through ENet, --host or --join.
#include <unistd.h>

#include <algorithm>
#include <iostream>
#include <string>

#include "app/online_match_meet.h"
#include "app/online_match_parts.h"
#include "app/settings_store.h"
#include "computer/computer_lineup.h"
#include "machine/printable_text.h"
#include "net/enet_link.h"
#include "net/join_code.h"
#include "net/network_addresses.h"

namespace bkt {

namespace {

constexpr std::int64_t ns_per_ms = 1'000'000;
// A guest waits this long for the host to answer.
constexpr int connect_timeout_ms = 5000;
// The waiting screen has room for this many join commands.
constexpr std::size_t window_join_commands = 4;

std::string this_host_name() {
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0) return "";
    return name;
}

// What the session says may hold words from the network: shown as plain
// characters only, so no stranger writes control bytes to a terminal.
void say_on_stderr(const std::string& text) {
    std::cerr << "boundarium: " << printable_text(text) << '\n';
}

std::string join_command(const std::string& address, std::uint16_t port, const std::string& code) {
    return "boundarium --join " + address + ":" + std::to_string(port) + " " +
           net::grouped_join_code(code);
}

// The commands another machine can type, the likeliest first: one for each of
// this machine's addresses on its networks, and its name where the name means
// more than this machine's loopback (as it often does, through /etc/hosts).
std::vector<std::string> join_commands(std::uint16_t port, const std::string& code) {
    std::vector<std::string> addresses = net::network_addresses();
    const std::string name = this_host_name();
    if (!name.empty() && net::resolves_beyond_loopback(name) &&
        std::find(addresses.begin(), addresses.end(), name) == addresses.end())
        addresses.push_back(name);
    std::vector<std::string> commands;
    for (const std::string& address : addresses)
        commands.push_back(join_command(address, port, code));
    return commands;
}

// Says how the others join: on stderr, and the lines of the waiting screen.
// With the meeting point, the code alone finds the match from anywhere.
std::vector<std::string> say_how_to_join(int machines, std::uint16_t port, const std::string& code,
                                         bool registered) {
    std::vector<std::string> commands = join_commands(port, code);
    if (registered)
        commands.insert(commands.begin(), "boundarium --join " + net::grouped_join_code(code));
    std::cerr << "boundarium: hosting a match of " << machines << " machines on UDP port " << port;
    std::vector<std::string> lines;
    if (commands.empty()) {
        const std::string local = join_command("127.0.0.1", port, code);
        std::cerr << "; this machine has no network address but its own, so only another "
                     "program on this machine can join, with:\n  "
                  << local << '\n';
        return {"This machine is on no network: only this machine", "can join, with:", "",
                "  " + local};
    }
    std::cerr << (commands.size() == 1 ? "; on each other machine type:\n"
                                       : "; on each other machine type one of these (the first "
                                         "is the likeliest to work):\n");
    for (const std::string& command : commands) std::cerr << "  " << command << '\n';
    lines.push_back(commands.size() == 1 ? "On each other machine type:"
                                         : "On each other machine type one of:");
    lines.push_back("");
    for (std::size_t i = 0; i < commands.size() && i < window_join_commands; ++i)
        lines.push_back("  " + commands[i]);
    lines.push_back("");
    lines.push_back(registered ? "(the meeting point finds the way from anywhere)"
                               : "(UDP port " + std::to_string(port) + " must be open to them)");
    return lines;
}

// Why a join got no connection, with what to try when nothing answered.
std::string connect_failure(const Options& options, const std::string& error) {
    const std::string& address = *options.join_address;
    if (error.rfind("no answer", 0) != 0) return error;
    if (net::resolves_only_to_loopback(address)) {
        const bool dotted = address.find_first_not_of("0123456789.") == std::string::npos;
        return error + ". " + address +
               (dotted ? " is this machine's own address" : " is this machine's own name here") +
               ": use the host's address, one the host shows, for example " +
               join_command("192.168.1.20", options.join_port, options.join_code);
    }
    return error + ". Is the host still waiting, and its UDP port " +
           std::to_string(options.join_port) +
           " open to this machine? (A code shown by a page in the browser joins only from "
           "a page: open the page's join link instead.)";
}

}  // namespace

std::unique_ptr<OnlineMatch> OnlineMatch::open(const Options& options, std::int64_t own_end_ns,
                                               ExitCode& exit_code) {
    auto parts = std::make_unique<Parts>();
    parts->verbose = options.verbose;
    parts->lockstep.wall_clock = options.wall_clock;
    parts->lockstep.mute = options.mute;
    parts->news = std::make_unique<MatchNewsInWords>(say_on_stderr);
    parts->window_holds_screens = true;
    std::string error;
    // A join to an address goes there: no meeting point is looked for.
    const std::optional<MeetPoint> meet =
        options.join_address ? std::nullopt : find_meet_point(options, error);
    if (!error.empty()) {
        say_on_stderr(error);
        exit_code = ExitCode::bad_input;
        return nullptr;
    }
    if (options.host_machines) {
        net::HostPlan plan = host_plan(*options.host_machines, options.seed);
        plan.computer_lineup = computer_lineup_text(options.computer);
        std::unique_ptr<DiskFileStore> disk = open_settings_store(options, default_settings_path);
        if (!disk) {
            exit_code = ExitCode::error_report;
            return nullptr;
        }
        parts->host_settings = plan.settings = disk->read(default_settings_path);
        parts->host_store = std::move(disk);
        if (options.input_delay_ms) plan.input_delay_ns = *options.input_delay_ms * ns_per_ms;
        if (options.max_time_seconds) plan.time_limit_ns = own_end_ns;
        plan.own_script_end_ns = own_end_ns;
        bool registered = false;
        if (std::unique_ptr<net::Link> link =
                open_host_link(options, plan, meet, registered, say_on_stderr, error)) {
            parts->session = net::MatchSession::host(plan, std::move(link));
            parts->join_lines =
                say_how_to_join(plan.machines, parts->session->port(), plan.code, registered);
        }
    } else if (options.join_by_code) {
        const net::Hello hello = guest_hello(options.join_code, own_end_ns);
        parts->joining = "the match " + net::grouped_join_code(options.join_code);
        parts->connect = [options, hello, meet](std::string& failure) {
            std::unique_ptr<net::Link> link = join_by_code(options, meet, say_on_stderr, failure);
            if (!link) return std::unique_ptr<net::MatchSession>();
            return net::MatchSession::join(hello, std::move(link));
        };
        if (!options.headless) return std::make_unique<OnlineMatch>(std::move(parts));
        parts->session = parts->connect(error);
    } else {
        net::Hello hello = guest_hello(options.join_code, own_end_ns);
        hello.watch = options.watch;
        parts->joining = *options.join_address + ":" + std::to_string(options.join_port);
        parts->connect = [options, hello](std::string& failure) {
            std::unique_ptr<net::EnetLink> link = net::EnetLink::connect(
                *options.join_address, options.join_port, connect_timeout_ms, failure);
            if (!link) {
                failure = connect_failure(options, failure);
                return std::unique_ptr<net::MatchSession>();
            }
            return net::MatchSession::join(hello, std::move(link));
        };
        // In the window the guest joins once the window says so (gather);
        // headless at once.
        if (!options.headless) return std::make_unique<OnlineMatch>(std::move(parts));
        parts->session = parts->connect(error);
    }
    if (!parts->session) {
        say_on_stderr(error);
        exit_code = ExitCode::online_no_connection;
        return nullptr;
    }
    return std::make_unique<OnlineMatch>(std::move(parts));
}

}  // namespace bkt
