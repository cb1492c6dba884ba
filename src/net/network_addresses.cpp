/*
 * Asks the system for this machine's IPv4 addresses and networks, and for what a host name
 * resolves to. Addresses are turned to host order as they leave the system's structures, so shifts
 * and masks work on plain numbers, and go back to network order only to be printed. Nothing is
 * cached: each call queries afresh, and a failed query gives an empty list or false.
 */
#include "net/network_addresses.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <memory>

namespace bkt::net {

namespace {

// Host order.
bool is_loopback(std::uint32_t address) {
    return (address >> 24) == 127;
}

// Lower is likelier to be reached from another machine.
int rank_of(std::uint32_t address) {
    if ((address >> 16) == 0xC0A8) return 1;         // 192.168/16
    if ((address >> 24) == 10) return 2;             // 10/8
    if ((address >> 20) == (0xAC10 >> 4)) return 3;  // 172.16/12
    if ((address >> 16) == 0xA9FE) return 5;         // 169.254/16, link-local
    return 4;
}

std::string dotted(std::uint32_t address) {
    in_addr in{};
    in.s_addr = htonl(address);
    char text[INET_ADDRSTRLEN] = {};
    if (!inet_ntop(AF_INET, &in, text, sizeof text)) return "";
    return text;
}

// Owns its descriptor, so every early return closes it; a copy would close it twice. fd is -1 when
// no socket could be had.
struct UdpSocket {
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    UdpSocket() = default;
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;
    ~UdpSocket() {
        if (fd >= 0) ::close(fd);
    }
};

// The address the default route leaves from, 0 without one. Connecting a
// UDP socket sends nothing; it only picks the route.
std::uint32_t default_route_source() {
    const UdpSocket socket_handle;
    const int fd = socket_handle.fd;
    if (fd < 0) return 0;
    sockaddr_in far{};
    far.sin_family = AF_INET;
    far.sin_port = htons(9);
    inet_pton(AF_INET, "192.0.2.1", &far.sin_addr);  // a documentation address
    // The order matters: connecting makes the system choose the local address, which getsockname
    // then reads. Before that it would be 0.0.0.0.
    if (connect(fd, reinterpret_cast<const sockaddr*>(&far), sizeof far) != 0) return 0;
    sockaddr_in mine{};
    socklen_t size = sizeof mine;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&mine), &size) != 0) return 0;
    return ntohl(mine.sin_addr.s_addr);
}

// The IPv4 addresses `name` resolves to (host order); empty when it does not.
std::vector<std::uint32_t> resolved(const std::string& name) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    // Naming one socket type keeps getaddrinfo from listing an address once for each type. The
    // call may block while the name is looked up.
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0) return {};
    const std::unique_ptr<addrinfo, void (*)(addrinfo*)> owner(found, freeaddrinfo);
    std::vector<std::uint32_t> addresses;
    for (const addrinfo* each = found; each; each = each->ai_next)
        addresses.push_back(
            ntohl(reinterpret_cast<const sockaddr_in*>(each->ai_addr)->sin_addr.s_addr));
    return addresses;
}

}  // namespace

std::vector<std::string> network_addresses() {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return {};
    const std::unique_ptr<ifaddrs, void (*)(ifaddrs*)> owner(list, freeifaddrs);
    std::vector<std::uint32_t> addresses;
    for (const ifaddrs* each = list; each; each = each->ifa_next) {
        // An interface without an address has a null ifa_addr, so that is tested before the
        // family.
        if (!each->ifa_addr || each->ifa_addr->sa_family != AF_INET) continue;
        const std::uint32_t address =
            ntohl(reinterpret_cast<const sockaddr_in*>(each->ifa_addr)->sin_addr.s_addr);
        if (is_loopback(address) || address == 0) continue;
        if (std::find(addresses.begin(), addresses.end(), address) == addresses.end())
            addresses.push_back(address);
    }
    // A result of 0 matches nothing in the list, since 0 was left out above; the ranks alone then
    // decide.
    const std::uint32_t routed = default_route_source();
    std::stable_sort(addresses.begin(), addresses.end(),
                     [routed](std::uint32_t a, std::uint32_t b) {
                         const int rank_a = a == routed ? 0 : rank_of(a);
                         const int rank_b = b == routed ? 0 : rank_of(b);
                         return rank_a < rank_b;
                     });
    std::vector<std::string> texts;
    for (const std::uint32_t address : addresses) texts.push_back(dotted(address));
    return texts;
}

namespace {
// Each IPv4 network of this machine (address and mask, host order), loopback too.
template <class Each>
void for_each_network(Each each) {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return;
    const std::unique_ptr<ifaddrs, void (*)(ifaddrs*)> owner(list, freeifaddrs);
    // Gives 0 for a missing address or another family, so a network without a mask reaches the
    // callback with mask 0.
    const auto ipv4 = [](const sockaddr* address) -> std::uint32_t {
        if (!address || address->sa_family != AF_INET) return 0;
        return ntohl(reinterpret_cast<const sockaddr_in*>(address)->sin_addr.s_addr);
    };
    for (const ifaddrs* one = list; one; one = one->ifa_next) {
        if (!one->ifa_addr || one->ifa_addr->sa_family != AF_INET) continue;
        const std::uint32_t address = ipv4(one->ifa_addr), mask = ipv4(one->ifa_netmask);
        // A network given without its broadcast address has the usual one.
        std::uint32_t broadcast = one->ifa_broadaddr ? ipv4(one->ifa_broadaddr) : 0;
        if (broadcast == 0 && mask != 0) broadcast = address | ~mask;
        // On a point-to-point link the broadcast field holds the other end's address instead, so
        // it counts only with IFF_BROADCAST set; otherwise the callback gets 0.
        each(address, mask, (one->ifa_flags & IFF_BROADCAST) ? broadcast : 0);
    }
}
}  // namespace

std::vector<std::uint32_t> broadcast_addresses() {
    std::vector<std::uint32_t> found;
    for_each_network([&](std::uint32_t, std::uint32_t, std::uint32_t broadcast) {
        // Two addresses on one network share a broadcast address, which is listed once.
        if (broadcast != 0 && std::find(found.begin(), found.end(), broadcast) == found.end())
            found.push_back(broadcast);
    });
    return found;
}

bool on_own_network(std::uint32_t ip) {
    bool on = false;
    for_each_network([&](std::uint32_t address, std::uint32_t mask, std::uint32_t) {
        on = on || (mask != 0 && (address & mask) == (ip & mask));
    });
    return on;
}

bool resolves_only_to_loopback(const std::string& name) {
    const std::vector<std::uint32_t> addresses = resolved(name);
    // all_of is true for an empty list, so a name that does not resolve has to be ruled out
    // separately.
    return !addresses.empty() && std::all_of(addresses.begin(), addresses.end(), is_loopback);
}

// Not the opposite of resolves_only_to_loopback: both are false for a name without an IPv4
// address. One address outside 127/8 is enough here.
bool resolves_beyond_loopback(const std::string& name) {
    const std::vector<std::uint32_t> addresses = resolved(name);
    return std::any_of(addresses.begin(), addresses.end(),
                       [](std::uint32_t address) { return !is_loopback(address); });
}

}  // namespace bkt::net
