/*
 * Drives the machine through virtual time: each clock call delivers due input and books the next
 * wake, a key wait jumps from item to item, and a thrown HostStop ends the run.
 */
#include "platform/headless/headless_host.h"

#include <algorithm>

#include "machine/machine.h"
#include "platform/stop_signal.h"

namespace bkt {

namespace {
// How often the host looks at the stop signal while nothing is scripted.
constexpr std::int64_t signal_check_interval_ns = 50'000'000;
}  // namespace

void HeadlessHost::schedule_wake(Machine& machine) {
    // With the clock at 0, an item at 20 ms and a limit of 1 s, the wake is 20 ms.
    std::int64_t wake_ns = std::min(time_limit_ns_, machine.now_ns() + signal_check_interval_ns);
    if (auto next = script_.next_time_ns()) wake_ns = std::min(wake_ns, *next);
    machine.set_host_wake_ns(wake_ns);
}

void HeadlessHost::on_clock(Machine& machine) {
    if (stop_signal_received()) throw HostStop{StopReason::signal};
    // An item due exactly at the limit still goes out here, unlike in wait_for_key.
    script_.deliver_due(machine);
    if (machine.now_ns() >= time_limit_ns_) throw HostStop{StopReason::time_limit};
    schedule_wake(machine);
}

void HeadlessHost::wait_for_key(Machine& machine) {
    // An item may be a capture rather than a key, so the buffer is checked again after each
    // delivery.
    while (machine.key_buffer().empty()) {
        if (stop_signal_received()) throw HostStop{StopReason::signal};
        const auto next = script_.next_time_ns();
        if (!next) throw HostStop{StopReason::script_exhausted};
        if (*next >= time_limit_ns_) {
            machine.advance_idle_to(time_limit_ns_);
            throw HostStop{StopReason::time_limit};
        }
        machine.advance_idle_to(*next);
        script_.deliver_due(machine);
    }
    schedule_wake(machine);
}

}  // namespace bkt
