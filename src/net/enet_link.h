#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "net/net_messages.h"

struct _ENetHost;
struct _ENetPeer;

namespace bkt::net {

// How a message travels: reliable and in order (keys, control), or sent once
// and superseded by the next (horizons).
enum class Delivery { reliable, unreliable };

// What the link saw: a machine connected, a message came, a machine went.
struct LinkEvent {
    enum class Kind { connected, message, disconnected };
    Kind kind = Kind::message;
    int peer = 0;  // the link's number for the other end, from 1 on; the host is 0 to a guest
    std::optional<Message> message;  // Kind::message: nothing when it was malformed
    std::size_t bytes = 0;           // its size on the wire
};

// The UDP side of a match, over ENet (its own resends and ordering): one
// listening host with up to a few peers, or one guest connected to the host.
// Owns the library's initialisation and every handle.
class EnetLink {
  public:
    ~EnetLink();
    EnetLink(const EnetLink&) = delete;
    EnetLink& operator=(const EnetLink&) = delete;

    // Listens on `port` (0: any free port) of every address; nullptr and an
    // error text when it cannot.
    static std::unique_ptr<EnetLink> listen(std::uint16_t port, std::string& error);
    // Connects to a host; waits at most timeout_ms for the connection.
    static std::unique_ptr<EnetLink> connect(const std::string& address, std::uint16_t port,
                                             int timeout_ms, std::string& error);

    std::uint16_t port() const;
    void send(int peer, const Message& message, Delivery delivery);
    // Waits up to timeout_ms for the first event, then takes all that are there.
    void service(int timeout_ms, const std::function<void(const LinkEvent&)>& on_event);
    void flush();
    // Sends what is queued to `peer` and then disconnects it.
    void disconnect(int peer);
    // Disconnects every peer, waiting up to timeout_ms for the goodbyes to go.
    void close(int timeout_ms);
    // The last measured round trip to `peer`, in ms.
    std::uint32_t round_trip_ms(int peer) const;

    std::uint64_t bytes_sent() const;
    std::uint64_t bytes_received() const;

  private:
    EnetLink();
    _ENetPeer* peer(int number) const;

    bool library_ready_ = false;
    _ENetHost* host_ = nullptr;
    int next_peer_number_ = 1;
};

}  // namespace bkt::net
