#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "bridge/bridge_frames.h"

struct _ENetHost;
struct _ENetPeer;

namespace bkt::bridge {

// The bridge's desktop side: one ENet host on one UDP port, through which
// every bridged connection goes, those it opens to a desktop host and those
// a desktop guest opens to it. Connections are numbered by the meeting
// point; what comes on them goes out as frames, unread. A connection nobody
// expects is let go at once.
class BridgeEnet {
  public:
    ~BridgeEnet();
    BridgeEnet(const BridgeEnet&) = delete;
    BridgeEnet& operator=(const BridgeEnet&) = delete;

    // Listens on `port` (0: any free port) of the IPv4 address `address`
    // (empty: every address); nullptr and an error text when it cannot.
    static std::unique_ptr<BridgeEnet> listen(const std::string& address, std::uint16_t port,
                                              std::string& error);

    std::uint16_t port() const;
    int socket_handle() const;

    // Does what a frame from the meeting point asks; what it gives rise to
    // at once (a connection that cannot be) goes to `out`.
    void take(const Frame& frame, const std::function<void(const Frame&)>& out);
    // Takes what came from the network, without waiting, and sends what is queued.
    void service(const std::function<void(const Frame&)>& out);
    // Lets every connection go at once, with a goodbye.
    void close_all();

    // Connections at once, in all (each may race two attempts).
    static constexpr std::size_t max_connections = 128;

  private:
    struct Connection {
        std::vector<_ENetPeer*> attempts;  // outgoing, not yet answered
        _ENetPeer* peer = nullptr;         // once connected
        std::uint32_t expected_host = 0;   // incoming: the address it comes from
        std::uint16_t expected_port = 0;
        bool expecting = false;
        bool closing = false;
    };

    BridgeEnet();
    bool connect(std::uint16_t number, const std::string& address);
    bool expect(std::uint16_t number, const std::string& address);
    void send(std::uint16_t number, bool reliable, std::span<const std::uint8_t> bytes);
    void close(std::uint16_t number, const std::function<void(const Frame&)>& out);
    // Incoming connections that no expectation names are reset before they complete.
    void refuse_strangers();
    // The connection expecting `peer`: one that names its address and port,
    // else one that names its address alone (a router that gives each
    // destination a new port shows the bridge another port than the meeting
    // point); the end of connections_ when none does.
    std::map<std::uint16_t, Connection>::iterator expecting(const _ENetPeer& peer);
    void on_connect(_ENetPeer* peer, const std::function<void(const Frame&)>& out);
    void on_disconnect(_ENetPeer* peer, const std::function<void(const Frame&)>& out);
    void on_receive(_ENetPeer* peer, std::uint8_t channel, std::span<const std::uint8_t> bytes,
                    const std::function<void(const Frame&)>& out);
    void forget(std::uint16_t number, const std::function<void(const Frame&)>& out);

    bool library_ready_ = false;
    _ENetHost* host_ = nullptr;
    std::map<std::uint16_t, Connection> connections_;
};

}  // namespace bkt::bridge
