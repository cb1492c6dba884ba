#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/match_news.h"
#include "app/online_match.h"
#include "machine/file_store.h"
#include "net/checkpoint_trace.h"
#include "net/lockstep_host.h"
#include "net/match_session.h"

namespace bkt {

// What a match keeps on this machine. The way the match was opened (UDP from
// the command line, or the page's data channels) fills it in; the rest of the
// match is the same everywhere.
struct OnlineMatch::Parts {
    std::unique_ptr<net::MatchSession> session;
    // A guest in the window joins once the window shows it joining: this
    // connects, and `joining` names where to.
    std::function<std::unique_ptr<net::MatchSession>(std::string& error)> connect;
    std::string joining;
    // The window's host while the match plays, for the screen of its end.
    Host* window = nullptr;
    // The desktop's window holds a screen up to say why a match did not
    // start or why it ended; the page says it on the page instead.
    bool window_holds_screens = false;
    // What the match's end screen says of machines that left or came back
    // meanwhile, and of how many watched at the last.
    std::vector<std::string> departures;
    std::string watching;
    std::unique_ptr<net::CheckpointTrace> trace;
    std::unique_ptr<net::LockstepHost> host;
    Machine* machine = nullptr;
    std::uint32_t checkpoints = 0;
    std::optional<std::uint32_t> skew_at;  // test-only: this checkpoint's hash is made to differ
    FileRead host_settings;
    // The host's settings store: the store that read the file also saves it,
    // so that the save checks the name still leads to the file read. None on
    // a guest, which never writes the file.
    std::unique_ptr<FileStore> host_store;
    bool verbose = false;
    // How the lockstep host plays; host() adds the window, if any.
    net::LockstepOptions lockstep;
    // What the waiting screen says under the state: how the others join.
    std::vector<std::string> join_lines;
    // What the match tells the player as it goes (stderr on the desktop, the
    // page's status line and title in the browser).
    std::unique_ptr<MatchNews> news;
    std::function<void(ExitCode)> stop_without_unwinding;
};

// A new match's seed.
std::uint64_t random_match_seed();
// The fingerprint of the game's code; a test may pretend to be another build.
std::uint64_t this_build_fingerprint();
// What every way of opening a match says alike: a host's plan for `machines`
// (this build's version and fingerprint, `seed` or a random one, a new code)
// and a guest's hello with `code`.
net::HostPlan host_plan(int machines, std::optional<std::uint64_t> seed);
net::Hello guest_hello(const std::string& code, std::int64_t script_end_ns);

}  // namespace bkt
