#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "net/meet/datagram_forwarder.h"
#include "net/meet/meet_datagrams.h"

namespace bkt::net {

// The guest's side of finding a match by its code: it asks the meeting point
// (when there is one) and the LAN (a broadcast) at once; the first to know
// the match wins. Then it punches towards the host it was told of.
class MeetGuest final : public ForwarderControl {
  public:
    // `lan_targets`: the broadcast addresses (with the game's default port)
    // to ask on; `private_address`: this machine's own address and port.
    MeetGuest(std::string code, std::optional<Endpoint> meet, std::vector<Endpoint> lan_targets,
              std::optional<Endpoint> private_address);

    enum class State {
        asking,
        found_desktop,  // found(): the host's addresses
        found_page,     // found().bridge
        on_lan,         // found().lan
        unknown,        // no room has the code (and no machine on the LAN)
        refused,        // refusal()
        meet_silent,    // the meeting point did not answer, nor the LAN
        nowhere,        // no meeting point, and no answer on the LAN
    };
    State state() const { return state_; }
    // The answer that won (found_*, on_lan).
    struct Found {
        std::optional<Endpoint> public_address;
        std::optional<Endpoint> private_address;
        std::optional<Endpoint> relay;
        std::optional<Endpoint> bridge;
        std::optional<Endpoint> lan;
    };
    const Found& found() const { return found_; }
    const std::string& refusal() const { return refusal_; }
    // Asks again from the start, as when a `found` had no relayed address
    // (its host had not yet registered it) and the direct way failed.
    void ask_again(std::int64_t now_ns);

    void on_datagram(const Endpoint& from, std::span<const std::uint8_t> bytes, std::int64_t now_ns,
                     ForwarderOut& out) override;
    void send_relayed(const Endpoint&, std::span<const std::uint8_t>, std::int64_t,
                      ForwarderOut&) override {}
    std::int64_t on_time(std::int64_t now_ns, ForwarderOut& out) override;
    std::optional<Endpoint> relay_server() const override { return std::nullopt; }

    static constexpr std::int64_t resend_ns = 250'000'000;
    static constexpr int most_sends = 8;
    static constexpr int punches = 3;
    static constexpr std::int64_t punch_interval_ns = 20'000'000;

  private:
    void settle();

    std::string code_;
    std::optional<Endpoint> meet_;
    std::vector<Endpoint> lan_targets_;
    std::optional<Endpoint> private_;
    State state_ = State::asking;
    Found found_;
    std::string refusal_;
    // The meeting point's negative answer, kept until the LAN has had its say.
    std::optional<State> meet_says_;
    std::int64_t next_ask_ns_ = 0;
    int sends_ = 0;
    int punches_sent_ = 0;
    std::int64_t next_punch_ns_ = 0;
};

}  // namespace bkt::net
