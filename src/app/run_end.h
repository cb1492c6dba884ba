#pragma once
#include "game/exit_code.h"
#include "machine/machine.h"

namespace bkt {

// Ends every run's trace, whatever the backend: the `end` event with the exit
// code, then the trace flushed so that a reader finds every line.
void trace_run_end(Machine& machine, ExitCode code);

}  // namespace bkt
