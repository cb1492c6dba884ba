#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "net/link.h"

struct _ENetHost;
struct _ENetPeer;

namespace bkt::net {

// The UDP side of a match, over ENet (its own resends and ordering): one
// listening host with up to a few peers, or one guest connected to the host.
// Owns the library's initialisation and every handle.
class EnetLink final : public Link {
  public:
    ~EnetLink() override;
    EnetLink(const EnetLink&) = delete;
    EnetLink& operator=(const EnetLink&) = delete;

    // Listens on `port` (0: any free port) of every address; nullptr and an
    // error text when it cannot.
    static std::unique_ptr<EnetLink> listen(std::uint16_t port, std::string& error);
    // Connects to a host; waits at most timeout_ms for the connection. The
    // link's own socket takes any address of this machine, or `from_address`.
    static std::unique_ptr<EnetLink> connect(const std::string& address, std::uint16_t port,
                                             int timeout_ms, std::string& error,
                                             const std::string& from_address = "");

    std::uint16_t port() const override;
    void send(int peer, const Message& message, Delivery delivery) override;
    void service(int timeout_ms, const std::function<void(const LinkEvent&)>& on_event) override;
    void flush() override;
    void disconnect(int peer) override;
    void drop(int peer) override;
    void close(int timeout_ms) override;
    // The last measured round trip to `peer`, in ms.
    std::uint32_t round_trip_ms(int peer) const;

    std::uint64_t bytes_sent() const override;
    std::uint64_t bytes_received() const override;

    // Peers on one link, at most: the match's machines and strangers.
    static constexpr std::size_t max_peers = 128;
    // From one address, at most (a few guests behind one home router).
    static constexpr int most_peers_per_address = 4;
    // A connection that is not complete by then is let go: a half-open one
    // holds a place, and a datagram with any sender makes one.
    static constexpr std::int64_t connect_limit_ns = 2'000'000'000;

  private:
    EnetLink();
    _ENetPeer* peer(int number) const;
    // Lets go of half-open connections past their time and of the newest
    // beyond an address's share (listening side).
    void sweep_unfinished();
    bool over_address_share(const _ENetPeer* peer) const;

    bool library_ready_ = false;
    _ENetHost* host_ = nullptr;
    int next_peer_number_ = 1;
    bool listening_ = false;
    static constexpr std::int64_t sweep_interval_ns = 50'000'000;
    std::int64_t swept_ns_ = 0;
    // When each place was first seen with a connection under way (0: none).
    std::array<std::int64_t, max_peers> connecting_since_ns_{};
};

}  // namespace bkt::net
