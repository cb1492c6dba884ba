/*
 * A host without keys: its first clock call puts off all later ones, and waiting for a key ends
 * the run.
 */
#include <limits>

#include "machine/host.h"
#include "machine/machine.h"

namespace bkt {

void NullHost::on_clock(Machine& machine) {
    machine.set_host_wake_ns(std::numeric_limits<std::int64_t>::max());
}

void NullHost::wait_for_key(Machine& /*machine*/) {
    throw HostStop{StopReason::script_exhausted};
}

}  // namespace bkt
