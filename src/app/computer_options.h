#pragma once
#include <string>

namespace bkt {

struct Options;

// What is wrong with the players of --computer PLAYERS ("2P,4P"); empty when
// they are good.
std::string computer_players_error(const std::string& players);

// Reads --computer and --computer-level into the options' lineup once the
// whole command line is read, and checks what they ask of the rest of it: an
// error text, empty when they fit. The host of an online match decides its
// computer players, and a recording already holds their keys.
std::string settle_computer_options(Options& o);

}  // namespace bkt
