#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "net/meet/endpoint.h"

namespace bkt::net {

// The datagrams a desktop and the meeting point exchange, and those two
// machines of a match send each other to find the way (docs/MEETING_POINT.md):
// ASCII words after "BKTM1 ", one space apart; "-" is "none".
struct MeetDatagram {
    enum class Kind {
        host,           // code, cookie (may be empty), private, relay
        cookie,         // code, cookie
        hosting,        // code, public, turn, user, password, refresh_s
        taken,          // code
        close,          // code, cookie
        join,           // code, private
        found_desktop,  // code, public, private, relay
        found_page,     // code, bridge (none without one)
        unknown,        // code
        refused,        // reason
        peer,           // code, public, private
        punch,          // code
        lan_find,       // code
        lan_here,       // code, port
    };
    Kind kind = Kind::punch;
    std::string code;
    std::string cookie;
    std::optional<Endpoint> public_address;
    std::optional<Endpoint> private_address;
    std::optional<Endpoint> relay;
    std::optional<Endpoint> turn;
    std::optional<Endpoint> bridge;
    std::string user;
    std::string password;
    std::uint32_t refresh_s = 0;
    std::string reason;
    std::uint16_t port = 0;
};

// Every datagram of these begins so; no ENet datagram does (it would claim
// the compressed flag, which the game never sets).
inline constexpr std::string_view meet_prefix = "BKTM1 ";
// A request to the meeting point is padded to this size at least, and one
// longer than the most is not one.
inline constexpr std::size_t meet_request_bytes = 256;
inline constexpr std::size_t meet_most_bytes = 512;

bool is_meet_datagram(std::span<const std::uint8_t> bytes);
// Whether the meeting point takes `kind` as a request (padded).
bool is_meet_request(MeetDatagram::Kind kind);
// The datagram's bytes, a request padded with spaces.
std::string write_meet_datagram(const MeetDatagram& datagram);
// Nothing when the bytes are not one of the forms, with every field checked.
std::optional<MeetDatagram> read_meet_datagram(std::span<const std::uint8_t> bytes);
std::optional<MeetDatagram> read_meet_datagram(std::string_view text);

}  // namespace bkt::net
