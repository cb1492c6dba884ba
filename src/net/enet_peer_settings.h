#pragma once
// How the game's ENet peers are set up, by the game's link and by the bridge
// program alike, so that a desktop sees the same transport either way.
#include <enet/enet.h>

namespace bkt::net::enet_settings {

// Two channels: reliable and in order (keys, control), and sent once (horizons).
constexpr enet_uint8 channels = 2;
constexpr enet_uint8 reliable_channel = 0;
constexpr enet_uint8 unreliable_channel = 1;
// A peer that has not answered for this long is gone.
constexpr enet_uint32 peer_timeout_limit = 32;
constexpr enet_uint32 peer_timeout_min_ms = 3000;
constexpr enet_uint32 peer_timeout_max_ms = 5000;

// ENet drops unreliable packets by itself when the round trip varies, taking
// it for congestion; the horizons are few and small, and each lost one is a
// wait, so the throttle stays fully open.
inline void configure_peer(ENetPeer* peer) {
    enet_peer_timeout(peer, peer_timeout_limit, peer_timeout_min_ms, peer_timeout_max_ms);
    enet_peer_throttle_configure(peer, ENET_PEER_PACKET_THROTTLE_INTERVAL,
                                 ENET_PEER_PACKET_THROTTLE_SCALE, 0);
}

}  // namespace bkt::net::enet_settings
