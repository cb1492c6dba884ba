#include "platform/stop_signal.h"

#include <array>
#include <atomic>
#include <csignal>

namespace bkt {

namespace {
// A signal handler can only talk to the program through a flag like this one.
// Lock-free atomic, because the window backend's game thread reads it too.
std::atomic<bool> stop_requested = false;
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void on_stop_signal(int /*signal_number*/) {
    stop_requested.store(true, std::memory_order_relaxed);
}

// SIGHUP is a closed terminal: the player is gone, as after SIGTERM.
constexpr std::array<int, 3> stop_signals = {SIGINT, SIGTERM, SIGHUP};
}  // namespace

void install_stop_signal_handlers() {
    struct sigaction action {};
    action.sa_handler = on_stop_signal;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a call blocked when the signal comes returns (EINTR), so
    // the program gets to look at the flag.
    action.sa_flags = 0;
    for (const int signal_number : stop_signals) ::sigaction(signal_number, &action, nullptr);
}

bool stop_signal_received() {
    return stop_requested.load(std::memory_order_relaxed);
}

}  // namespace bkt
