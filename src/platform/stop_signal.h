#pragma once

namespace bkt {

// SIGINT, SIGTERM and SIGHUP only set a flag; the hosts look at it on the
// virtual clock and stop the run in an orderly way (HostStop with
// StopReason::signal). Installed first thing in main, so no signal finds the
// program without them; a blocking call that a signal interrupts returns
// EINTR, and a loop around it must look at the flag before it tries again.
void install_stop_signal_handlers();
bool stop_signal_received();

}  // namespace bkt
