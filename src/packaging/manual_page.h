#pragma once
#include <string>
#include <string_view>

namespace bkt {

// The manual page boundarium(6) as roff text. The options come from the help
// table and the players' keys from the slot table, so the page stays in step
// with --help and with the game.
std::string manual_page(std::string_view version);

}  // namespace bkt
