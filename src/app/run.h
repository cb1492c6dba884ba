#pragma once
#include "app/command_line.h"
#include "game/exit_code.h"

namespace bkt {

// Runs the program for parsed options and returns how it ended.
ExitCode run_program(const Options& options);

}  // namespace bkt
