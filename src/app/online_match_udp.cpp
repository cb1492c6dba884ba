// Opening a match from the command line: UDP through ENet, --host or --join.
#include <unistd.h>

#include <iostream>
#include <string>

#include "app/online_match_parts.h"
#include "app/settings_store.h"
#include "app/version.h"
#include "machine/printable_text.h"
#include "net/enet_link.h"
#include "net/join_code.h"

namespace bkt {

namespace {

constexpr std::int64_t ns_per_ms = 1'000'000;
// A guest waits this long for the host to answer.
constexpr int connect_timeout_ms = 5000;

std::string this_host_name() {
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return "THIS-HOST";
    return name;
}

// What the session says may hold words from the network: shown as plain
// characters only, so no stranger writes control bytes to a terminal.
void say_on_stderr(const std::string& text) {
    std::cerr << "boundarium: " << printable_text(text) << '\n';
}

}  // namespace

std::unique_ptr<OnlineMatch> OnlineMatch::open(const Options& options, std::int64_t own_end_ns,
                                               ExitCode& exit_code) {
    auto parts = std::make_unique<Parts>();
    parts->verbose = options.verbose;
    parts->lockstep.wall_clock = options.wall_clock;
    parts->lockstep.mute = options.mute;
    parts->say = say_on_stderr;
    std::string error;
    if (options.host_machines) {
        net::HostPlan plan;
        plan.machines = *options.host_machines;
        plan.code = net::random_join_code();
        plan.version = std::string(program_version);
        plan.build_fingerprint = this_build_fingerprint();
        plan.seed = options.seed.value_or(random_match_seed());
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
        if (std::unique_ptr<net::EnetLink> link = net::EnetLink::listen(options.port, error)) {
            parts->session = net::MatchSession::host(plan, std::move(link));
            const std::uint16_t port = parts->session->port();
            const std::string join_command = "boundarium --join " + this_host_name() + ":" +
                                             std::to_string(port) + " " +
                                             net::grouped_join_code(plan.code);
            std::cerr << "boundarium: hosting a match of " << plan.machines
                      << " machines on UDP port " << port << "; on each other machine type:\n  "
                      << join_command << '\n';
            parts->join_lines = {"On each other machine type:", "", "  " + join_command, "",
                                 "(UDP port " + std::to_string(port) + " must be open to them)"};
        }
    } else {
        net::Hello hello;
        hello.version = std::string(program_version);
        hello.build_fingerprint = this_build_fingerprint();
        hello.code = options.join_code;
        hello.script_end_ns = own_end_ns;
        if (std::unique_ptr<net::EnetLink> link = net::EnetLink::connect(
                *options.join_address, options.join_port, connect_timeout_ms, error))
            parts->session = net::MatchSession::join(hello, std::move(link));
    }
    if (!parts->session) {
        say_on_stderr(error);
        exit_code = ExitCode::online_no_connection;
        return nullptr;
    }
    return std::make_unique<OnlineMatch>(std::move(parts));
}

}  // namespace bkt
