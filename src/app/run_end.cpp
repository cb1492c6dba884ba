/*
 * Appends a run's last trace event before flushing, so the flush covers it.
 */
#include "app/run_end.h"

namespace bkt {

void trace_run_end(Machine& machine, ExitCode code) {
    machine.trace_event("end", [&](JsonWriter& w) { w.field("code", exit_status(code)); });
    machine.trace().flush();
}

}  // namespace bkt
