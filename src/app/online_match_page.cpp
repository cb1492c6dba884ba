// Opening a match in the browser: the page's address asks for it, and the
// page's data channels carry it.
#include "app/online_match_page.h"

#include <iostream>

#include "app/online_match_parts.h"
#include "app/run_limits.h"
#include "net/join_code.h"
#include "net/page_link.h"
#include "platform/web/page.h"

namespace bkt {

namespace {

constexpr std::int64_t page_look_interval_ns = 16'000'000;
constexpr int page_wait_poll_ms = 16;
constexpr std::int64_t page_horizon_interval_ns = 33'000'000;
// A guest page says its state hash this often: an out-of-step match is
// found a little later, for fewer messages.
constexpr std::int64_t page_hash_interval_ns = 100'000'000;
// A guest page's connection opens on the host's page first: the host's
// channels are open once SCTP is up, while the guest's wait for their opening
// messages, and a lost one (or the hello itself) waits for SCTP's resend, a
// second and more on a lossy relayed path, longer when the guest's machine is
// busy. A page stranger has passed the signalling's code check and join
// limits already, so it may take longer to say hello than a desktop's.
constexpr std::int64_t page_hello_timeout_ns = 10'000'000'000;

// The page's status line, and the browser's console.
void say_on_page(const std::string& text) {
    std::cerr << "boundarium: " << text << '\n';
    bkt_page_online_say(text.c_str());
}

}  // namespace

std::optional<PageMatchRequest> page_match_request() {
    char record[64] = {};
    const int length = bkt_page_online_request(record, int(sizeof record));
    if (length <= 0) return std::nullopt;
    const std::string text(record, std::size_t(length));
    const std::size_t tab = text.find('\t');
    if (tab == std::string::npos) return std::nullopt;
    PageMatchRequest request;
    const std::string what = text.substr(0, tab);
    const std::string value = text.substr(tab + 1);
    if (what == "host" && value.size() == 1 && value[0] >= '2' && value[0] <= '4')
        request.host_machines = value[0] - '0';
    else if (what == "join" && net::normal_join_code(value))
        request.join_code = *net::normal_join_code(value);
    else
        return std::nullopt;
    return request;
}

std::unique_ptr<OnlineMatch> open_page_match(const PageMatchRequest& request,
                                             std::unique_ptr<FileStore> host_store,
                                             const std::filesystem::path& settings_path,
                                             ExitCode& exit_code) {
    auto parts = std::make_unique<OnlineMatch::Parts>();
    parts->say = say_on_page;
    parts->on_started = [](int machine, int machines) {
        bkt_page_online_started(machine, machines);
    };
    parts->lockstep.on_wait_over = [] { bkt_page_online_wait_over(); };
    // The page looks once a display frame, as a single game does, lets the
    // window's host keep the wall pace, and its waits end as soon as a
    // message comes. Each message costs the page a wake-up of WebRTC, so it
    // vouches for its keys half as often as the desktop, and the match's
    // input delay is longer by the difference.
    parts->lockstep.wall_look_interval_ns = page_look_interval_ns;
    parts->lockstep.wait_poll_ms = page_wait_poll_ms;
    parts->lockstep.window_keeps_pace = true;
    parts->lockstep.horizon_interval_ns = page_horizon_interval_ns;
    std::string error;
    if (request.host_machines) {
        net::HostPlan plan = host_plan(request.host_machines, std::nullopt);
        parts->host_settings = plan.settings = host_store->read(settings_path);
        parts->host_store = std::move(host_store);
        // A match in the page ends when the players end it, as a game does.
        plan.own_script_end_ns = longest_run_ns;
        plan.extra_input_delay_ns = page_horizon_interval_ns - net::horizon_interval_ns;
        plan.hello_timeout_ns = page_hello_timeout_ns;
        if (std::unique_ptr<net::PageLink> link =
                net::PageLink::host(plan.machines, plan.code, error)) {
            parts->session = net::MatchSession::host(plan, std::move(link));
            parts->join_lines = {
                "The others join with the code " + net::grouped_join_code(plan.code) + ",",
                "or with the link beside this picture."};
        }
    } else {
        const net::Hello hello = guest_hello(request.join_code, longest_run_ns);
        if (std::unique_ptr<net::PageLink> link = net::PageLink::join(request.join_code, error)) {
            parts->session = net::MatchSession::join(hello, std::move(link));
            parts->session->set_hash_interval_ns(page_hash_interval_ns);
        }
    }
    if (!parts->session) {
        say_on_page(error);
        bkt_page_online_ended(error.c_str());
        exit_code = ExitCode::online_no_connection;
        return nullptr;
    }
    return std::make_unique<OnlineMatch>(std::move(parts));
}

}  // namespace bkt
