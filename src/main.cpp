// BOUNDARIUM KELVOR TIVASH: command line -> backend -> the game's stage loop.
#include <iostream>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/run.h"
#include "platform/stop_signal.h"

int main(int argc, char** argv) {
    bkt::install_stop_signal_handlers();
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const bkt::CommandLine command_line = bkt::parse_command_line(arguments);
    if (!command_line.error.empty()) {
        // One line that names the problem: the whole help would bury it.
        std::cerr << "boundarium: " << command_line.error << " (try --help)\n";
        return bkt::exit_status(bkt::ExitCode::bad_input);
    }
    if (command_line.options.help) {
        std::cout << bkt::usage_text();
        return bkt::exit_status(bkt::ExitCode::normal_end);
    }
    if (command_line.options.version) {
        std::cout << bkt::version_text();
        return bkt::exit_status(bkt::ExitCode::normal_end);
    }
    return bkt::exit_status(bkt::run_program(command_line.options));
}
