#include "platform/stop_signal.h"

#include <csignal>

namespace bkt {

namespace {
// A signal handler can only talk to the program through a flag like this one.
volatile std::sig_atomic_t stop_requested = 0;

extern "C" void on_stop_signal(int /*signal_number*/) {
    stop_requested = 1;
}
}  // namespace

void install_stop_signal_handlers() {
    std::signal(SIGINT, on_stop_signal);
    std::signal(SIGTERM, on_stop_signal);
}

bool stop_signal_received() {
    return stop_requested != 0;
}

}  // namespace bkt
