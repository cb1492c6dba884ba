#pragma once
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>

#include "net/meet/endpoint.h"

namespace bkt::net {

// What a control may do from the forwarder's thread.
class ForwarderOut {
  public:
    virtual ~ForwarderOut() = default;
    // Sends from the game's public socket.
    virtual void send_to(const Endpoint& to, std::span<const std::uint8_t> bytes) = 0;
    // Hands the game a datagram that `peer` sent through the relay.
    virtual void deliver_relayed(const Endpoint& peer, std::span<const std::uint8_t> bytes) = 0;
};

// The part of a machine that finds the way (the meeting point, punches, the
// relay): it gets every datagram that is not the game's, and the time. Its
// calls come on the forwarder's thread, under the forwarder's lock.
class ForwarderControl {
  public:
    virtual ~ForwarderControl() = default;
    // A meeting point's datagram, a punch, or any datagram from relay_server().
    virtual void on_datagram(const Endpoint& from, std::span<const std::uint8_t> bytes,
                             std::int64_t now_ns, ForwarderOut& out) = 0;
    // The game's datagram to a peer that is reached through the relay.
    virtual void send_relayed(const Endpoint& peer, std::span<const std::uint8_t> bytes,
                              std::int64_t now_ns, ForwarderOut& out) = 0;
    // Time goes on; the answer is when to be called again (steady clock, ns).
    virtual std::int64_t on_time(std::int64_t now_ns, ForwarderOut& out) = 0;
    virtual std::optional<Endpoint> relay_server() const = 0;
};

// Owns the game's public UDP socket on a thread of its own, so that the
// meeting point, the punches and the relay use the very socket (and so the
// very router mapping) the game's datagrams then take, while ENet, bound to
// loopback, never sees them. For each remote machine (reached directly or
// through the relay) a loopback socket of its own stands in, so ENet sees one
// distinct address per peer; the forwarder looks at no game datagram beyond
// its first bytes (the meeting point's prefix).
class DatagramForwarder {
  public:
    // Binds every address's UDP `port` (0: any free one); nothing and an
    // error text when it cannot.
    static std::unique_ptr<DatagramForwarder> open(std::uint16_t port, std::string& error);
    ~DatagramForwarder();
    DatagramForwarder(const DatagramForwarder&) = delete;
    DatagramForwarder& operator=(const DatagramForwarder&) = delete;

    // Starts the thread; the game's datagrams wait for forward_to.
    void start(ForwarderControl& control);
    // The game's socket is at 127.0.0.1:game_port.
    void forward_to(std::uint16_t game_port);
    std::uint16_t port() const { return port_; }

    // The loopback port that stands for `remote` (made when new); 0 when
    // there are too many.
    std::uint16_t stand_in_for(const Endpoint& remote, bool relayed);
    // What a loopback address of the game's peers stands for.
    struct Remote {
        Endpoint endpoint;
        bool relayed = false;
    };
    std::optional<Remote> remote_of(std::uint16_t stand_in_port) const;

    // Runs `work(out)` under the lock the control's calls hold, then lets the
    // thread look at the time again.
    template <class Work>
    auto locked(Work&& work) {
        struct Wake {
            DatagramForwarder& forwarder;
            ~Wake() { forwarder.wake(); }
        } wake_after{*this};
        const std::lock_guard<std::mutex> lock(mutex_);
        return work(*out_);
    }

    // Stand-ins at most, and for one remote IP address: beyond, the one
    // used least lately goes, so a stranger churning ports only churns its
    // own. One quiet this long goes too (ENet lets a silent peer go sooner).
    static constexpr std::size_t most_stand_ins = 192;
    static constexpr std::size_t most_stand_ins_per_ip = 8;
    static constexpr std::int64_t stand_in_idle_ns = 10'000'000'000;

  private:
    DatagramForwarder() = default;
    struct StandIn {
        int fd = -1;
        Remote remote;
        std::int64_t used_ns = 0;
        // The order of last use: many datagrams share one clock reading.
        std::uint64_t use = 0;
    };
    class Out;
    void run();
    void wake();
    void on_public(const Endpoint& from, std::span<const std::uint8_t> bytes, std::int64_t now_ns);
    void to_game(const Endpoint& remote, bool relayed, std::span<const std::uint8_t> bytes,
                 std::int64_t now_ns);
    void from_game(StandIn& stand_in, std::span<const std::uint8_t> bytes, std::int64_t now_ns);
    StandIn* stand_in_locked(const Endpoint& remote, bool relayed, std::int64_t now_ns);
    void sweep_locked(std::int64_t now_ns);
    // Lets the stand-in used least lately go, of `ip` alone when given.
    void evict_locked(std::optional<std::uint32_t> ip);

    int public_fd_ = -1;
    int wake_fd_ = -1;
    std::uint16_t port_ = 0;
    std::uint16_t game_port_ = 0;
    ForwarderControl* control_ = nullptr;
    std::unique_ptr<ForwarderOut> out_;
    mutable std::mutex mutex_;
    std::map<std::pair<bool, Endpoint>, StandIn> stand_ins_;
    std::map<std::uint16_t, Remote> by_port_;
    std::uint64_t uses_ = 0;
    std::int64_t swept_ns_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

}  // namespace bkt::net
