#pragma once
#include <cstddef>
#include <string>
#include <vector>

namespace bkt {

struct Options;

// The UDP port a host listens on unless --port says otherwise.
inline constexpr unsigned default_online_port = 27450;

// Takes the online-play option at arguments[i] (--host [N], --join or --watch
// ADDRESS[:PORT] CODE, --port, --input-delay, --mute, --wall-clock), moving i past its values.
// False when arguments[i] is none of them; `error` is set when its values are bad.
bool parse_online_option(const std::vector<std::string>& arguments, std::size_t& i, Options& o,
                         std::string& error);
// Whether the command line asks for online play (--host or --join).
bool online_play_requested(const Options& o);
// What the online options ask of the rest of the command line; an error text,
// empty when they fit.
std::string check_online_options(const Options& o);

}  // namespace bkt
