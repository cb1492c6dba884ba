#pragma once
#include "app/command_line.h"

namespace bkt {

// Runs the program for parsed options and returns the exit code:
// 0 normal end, 1 error report, 2 bad command line or script, 3 headless stop.
int run_program(const Options& options);

}  // namespace bkt
