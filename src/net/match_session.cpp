#include "net/match_session.h"

#include "net/guest_session.h"
#include "net/host_session.h"
#include "platform/steady_time.h"

namespace bkt::net {

namespace {
constexpr int gather_poll_ms = 10;
// Keys sent go again with every horizon for this long, at most this many.
constexpr std::int64_t key_repeat_ns = 100'000'000;
constexpr std::size_t max_recent_keys = 16;
}  // namespace

std::unique_ptr<MatchSession> MatchSession::host(const HostPlan& plan, std::unique_ptr<Link> link) {
    return std::make_unique<HostSession>(plan, std::move(link));
}

std::unique_ptr<MatchSession> MatchSession::join(const Hello& hello, std::unique_ptr<Link> link) {
    return std::make_unique<GuestSession>(hello, std::move(link));
}

// The first end wins. A refused guest is disconnected right after the refusal, and without this
// check that disconnect would replace the reason with "the host has left".
void MatchSession::finish(SessionEnd end, std::string text) {
    if (end_ != SessionEnd::none) return;
    end_ = end;
    end_text_ = std::move(text);
}

bool MatchSession::pump_until_started(const std::function<bool()>& stop_requested,
                                      std::string& error, const std::function<void()>& each_round) {
    while (!started_) {
        if (stop_requested()) {
            finish(SessionEnd::stopped, "stopped while the machines were joining");
            leave();
            error = end_text();
            return false;
        }
        pump(gather_poll_ms);
        if (end() != SessionEnd::none) {
            error = end_text();
            return false;
        }
        each_round();
    }
    return true;
}

void MatchSession::pump(int timeout_ms) {
    link_->service(timeout_ms, [this](const LinkEvent& event) { on_event(event); });
    on_pumped();
}

// The key must already be in this machine's own merge under this sequence number. The -1 matches
// no peer, so nobody is left out.
void MatchSession::send_key(std::uint32_t sequence, const TimedKey& key) {
    send_keys(Keys{std::uint8_t(setup_.my_machine), sequence, {key}}, -1);
}

void MatchSession::remember_sent(const Keys& keys, int except_peer) {
    recent_keys_.push_back(RecentKeys{steady_now_ns(), keys, except_peer});
    if (recent_keys_.size() > max_recent_keys) recent_keys_.pop_front();
}

void MatchSession::repeat_recent_keys() {
    // A lost datagram of keys costs a resend, which ENet makes only after
    // about a round trip and more; the copies that go with the next horizons
    // usually get there first (the receiver keeps the first that comes).
    const std::int64_t now_ns = steady_now_ns();
    while (!recent_keys_.empty() && now_ns - recent_keys_.front().sent_ns > key_repeat_ns)
        recent_keys_.pop_front();
    for (const RecentKeys& recent : recent_keys_) send_again(recent.keys, recent.except_peer);
}

std::uint64_t MatchSession::chain(std::uint32_t index, std::uint64_t hash) {
    // Each hash carries all before it, so a guest sends one now and then and
    // still vouches for every checkpoint up to it.
    chain_hash_ = (chain_hash_ ^ hash) * 0x100000001b3ULL + index;
    return chain_hash_;
}

}  // namespace bkt::net
