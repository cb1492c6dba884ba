#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace bkt {

struct Options;

// The UDP port a host listens on unless --port says otherwise.
inline constexpr unsigned default_online_port = 27450;

// A meeting point's address, from --meet URL, BKT_MEET or BKTMeet.txt:
// http://HOST:PORT/ or udp://HOST:PORT (HOST a name or an IPv4 address); its
// UDP port is the URL's port.
struct MeetUrl {
    std::string host;
    std::uint16_t port = 0;
};
// The URL read strictly; an error text, empty when it is one.
std::string read_meet_url(std::string_view text, MeetUrl& url);
// The file beside the settings file that names the meeting point.
inline constexpr const char* meet_file_name = "BKTMeet.txt";

// Takes the online-play option at arguments[i] (--host [N], --join ADDRESS[:PORT]
// CODE, --join CODE, --watch ADDRESS[:PORT] CODE, --meet URL, --port, --input-delay, --mute,
// --wall-clock), moving i past its values. False when arguments[i] is none of them; `error` is set when its values are bad.
bool parse_online_option(const std::vector<std::string>& arguments, std::size_t& i, Options& o,
                         std::string& error);
// Whether the command line asks for online play (--host or --join).
bool online_play_requested(const Options& o);
// What the online options ask of the rest of the command line; an error text,
// empty when they fit.
std::string check_online_options(const Options& o);

}  // namespace bkt
