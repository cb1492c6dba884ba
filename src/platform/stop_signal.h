#pragma once

namespace bkt {

// SIGINT and SIGTERM only set a flag; the hosts look at it on the virtual clock
// and stop the run in an orderly way (HostStop with StopReason::signal).
void install_stop_signal_handlers();
bool stop_signal_received();

}  // namespace bkt
