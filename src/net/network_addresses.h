#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace bkt::net {

// This machine's IPv4 addresses on its networks (never a loopback one), the
// likeliest for another machine to reach first: the one the default route
// leaves from, then private networks' (192.168/16, 10/8, 172.16/12), then
// any other, then link-local ones.
std::vector<std::string> network_addresses();

// Whether `name` (a name or a dotted address) resolves on this machine, and
// to nothing but loopback addresses: another machine cannot use it.
bool resolves_only_to_loopback(const std::string& name);
// Whether `name` resolves here to at least one address that is not loopback.
bool resolves_beyond_loopback(const std::string& name);

// The broadcast addresses of this machine's IPv4 networks (host order).
std::vector<std::uint32_t> broadcast_addresses();
// Whether `ip` (host order) lies on one of this machine's IPv4 networks.
bool on_own_network(std::uint32_t ip);

}  // namespace bkt::net
