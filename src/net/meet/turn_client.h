#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "net/meet/endpoint.h"
#include "net/meet/stun_message.h"

namespace bkt::net {

// The host's side of a relay (TURN over UDP, long-term credentials): an
// allocation on the relay server, a permission for each guest's address, a
// channel for each guest that speaks through it. Only the host speaks TURN;
// a guest sends plain datagrams to the relayed address. It holds no socket:
// what it sends goes through `send` to the server, and the owner feeds it
// the server's datagrams and the time.
class TurnClient {
  public:
    using Send = std::function<void(std::span<const std::uint8_t>)>;
    TurnClient(std::string user, std::string password, Send send);

    void start(std::int64_t now_ns);
    // A datagram from the server. The game's datagram that a peer sent
    // through the relay, when it was one (the span lives until the next call).
    struct Relayed {
        Endpoint peer;
        std::span<const std::uint8_t> data;
    };
    std::optional<Relayed> on_datagram(std::span<const std::uint8_t> bytes, std::int64_t now_ns);
    // Lets datagrams from this IPv4 address through the relay, from now on.
    void permit(std::uint32_t ip, std::int64_t now_ns);
    // Sends the game's datagram to `peer` through the relay.
    void send(const Endpoint& peer, std::span<const std::uint8_t> data, std::int64_t now_ns);
    void on_time(std::int64_t now_ns);
    std::int64_t next_due_ns() const;
    // Gives the allocation back.
    void release(std::int64_t now_ns);

    // The relayed address, once allocated.
    std::optional<Endpoint> relayed() const { return relayed_; }
    // Why the relay cannot be had (empty while it may yet be).
    const std::string& failure() const { return failure_; }

    // Every request of an allocation carries the user name it was made with
    // (the relay refuses another with 441), so the credentials of the first
    // `hosting` serve the whole match.
    // Lifetimes asked for and kept: the allocation's, a permission's (fixed
    // at 5 minutes by the relay) and a channel's (10 minutes).
    static constexpr std::uint32_t allocation_lifetime_s = 600;
    static constexpr std::int64_t permission_refresh_ns = 240'000'000'000;
    static constexpr std::int64_t channel_refresh_ns = 300'000'000'000;
    static constexpr std::int64_t resend_ns = 250'000'000;
    static constexpr int most_sends = 8;
    // Peers with a channel, at most.
    static constexpr std::size_t most_channels = 64;

  private:
    enum class Ask { allocate, refresh, permission, bind };
    struct Pending {
        Ask ask = Ask::allocate;
        std::uint32_t ip = 0;  // permission
        Endpoint peer;         // bind
        std::uint16_t channel = 0;
        std::uint32_t lifetime_s = 0;  // refresh
        std::int64_t sent_ns = 0;
        int sends = 0;
        bool retried_credentials = false;
        std::vector<std::uint8_t> bytes;
    };
    struct Channel {
        std::uint16_t number = 0;
        bool bound = false;
        std::int64_t refresh_at_ns = 0;
    };

    void request(Pending pending, std::int64_t now_ns);
    StunMessage message_of(const Pending& pending) const;
    void on_response(const StunMessage& message, std::span<const std::uint8_t> bytes,
                     std::int64_t now_ns);
    void bind(const Endpoint& peer, std::int64_t now_ns);
    TransactionId fresh_transaction();

    std::string user_;
    std::string password_;
    Send send_;
    std::mt19937_64 random_;
    std::string realm_;
    std::string nonce_;
    std::vector<std::uint8_t> key_;
    std::map<TransactionId, Pending> pending_;
    std::optional<Endpoint> relayed_;
    std::string failure_;
    std::int64_t refresh_at_ns_ = 0;
    std::map<std::uint32_t, std::int64_t> permissions_;  // ip: when to refresh
    std::map<Endpoint, Channel> channels_;
    std::uint16_t next_channel_ = stun::first_channel;
    std::vector<std::uint8_t> scratch_;
};

}  // namespace bkt::net
