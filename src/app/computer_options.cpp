/*
 * Checks the computer players asked for on the command line and stores the lineup they come to in
 * the options, refusing them where joining a match or replaying a recording rules them out.
 */
#include "app/computer_options.h"

#include "app/command_line.h"
#include "computer/computer_lineup.h"
#include "computer/level_rules.h"

namespace bkt {

std::string computer_players_error(const std::string& players) {
    return read_computer_lineup(players, default_level, "--computer").error;
}

std::string settle_computer_options(Options& o) {
    if (!o.computer_players) {
        if (o.computer_level) return "--computer-level needs --computer";
        return {};
    }
    if (o.join_address)
        return "the host chooses the computer players of an online match: no --computer when "
               "joining";
    if (o.replay_path)
        return "a recording holds its computer players' keys: replay it without --computer";
    // Without a level the default one applies; a level without players was already refused above.
    LineupRead read = read_computer_lineup(*o.computer_players,
                                           o.computer_level.value_or(default_level), "--computer");
    o.computer = std::move(read.lineup);
    return read.error;
}

}  // namespace bkt
