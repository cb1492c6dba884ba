#pragma once
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct sockaddr_in;

namespace bkt::net {

// An IPv4 address and UDP port, both in host order.
struct Endpoint {
    std::uint32_t ip = 0;
    std::uint16_t port = 0;
    auto operator<=>(const Endpoint&) const = default;

    // "IPV4:PORT".
    std::string text() const;
    // The dotted address alone.
    std::string ip_text() const;
    sockaddr_in socket_address() const;
    static Endpoint of(const sockaddr_in& address);
    // "IPV4:PORT" with a port from 1 to 65535; nothing when it is not one.
    static std::optional<Endpoint> parse(std::string_view text);
    // A dotted IPv4 address alone; nothing when it is not one.
    static std::optional<std::uint32_t> parse_ip(std::string_view text);
};

inline constexpr std::uint32_t loopback_ip = 0x7F000001;

}  // namespace bkt::net
