#pragma once
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "net/key_merge.h"
#include "net/link.h"
#include "net/net_messages.h"

namespace bkt::net {

// What every machine of a match runs from, the same everywhere.
struct MatchSetup {
    Start start;
    int my_machine = 0;  // 0 is the host
};

// What the host asks for when it opens a match.
struct HostPlan {
    int machines = 2;
    std::string code;
    std::string version;
    std::uint64_t build_fingerprint = 0;
    std::uint64_t seed = 0;
    FileRead settings;
    std::optional<std::int64_t> input_delay_ns;  // chosen from the round trips when not given
    std::int64_t extra_input_delay_ns = 0;       // added to the chosen one
    std::optional<std::int64_t> time_limit_ns;   // the latest machine's own end when not given
    std::int64_t own_script_end_ns = 0;
};

// Why the joining or the match ended early.
enum class SessionEnd { none, refused, unreachable, host_left, out_of_step, stopped };

// How far each machine has vouched for its keys, sent at most this often.
inline constexpr std::int64_t horizon_interval_ns = 15'000'000;

// One machine's side of a match: joining (the host gathers the guests, each
// guest joins), then the match's traffic. The host is the hub: every guest's
// keys, horizons and state hashes go to it, and it passes keys and horizons on
// to the other guests.
class MatchSession {
  public:
    // Hosts a match on a link that listens for guests.
    static std::unique_ptr<MatchSession> host(const HostPlan& plan, std::unique_ptr<Link> link);
    // Says hello over a link joined to the host; gather() waits to be let in
    // and for the start.
    static std::unique_ptr<MatchSession> join(const Hello& hello, std::unique_ptr<Link> link);

    std::uint16_t port() const { return link_->port(); }
    bool is_host() const { return hosting_; }

    // Host: lets machines in until all are there, measures the round trips and
    // starts the match. Guest: waits for the start. `on_lobby` tells how many
    // are in as that changes; `stop_requested` is asked while waiting. False
    // and an error text when the match does not start.
    bool gather(const std::function<void(int in, int wanted)>& on_lobby,
                const std::function<bool()>& stop_requested, std::string& error);

    const MatchSetup& setup() const { return setup_; }
    KeyMerge& merge() { return *merge_; }
    const std::vector<std::uint32_t>& round_trips_ms() const { return round_trips_ms_; }

    // ---- During the match ---------------------------------------------------
    // Sends this machine's new key (already in the merge) to the others.
    void send_key(std::uint32_t sequence, const TimedKey& key);
    // Vouches for this machine's keys up to horizon_ns (and, on the host, passes
    // on what the guests vouched for).
    void send_horizon(std::int64_t horizon_ns, Delivery delivery = Delivery::unreliable);
    // The state hash at a checkpoint (every world update and stage); the
    // host compares them.
    void note_checkpoint(std::uint32_t index, std::int64_t time_ns, std::uint64_t hash);
    // Takes what arrived, waiting up to timeout_ms for the first of it.
    void pump(int timeout_ms);
    // This machine stops playing: the others are told (the host's leaving ends
    // the match).
    void leave();

    // Whether guests' horizons have come that the other guests have not been sent.
    bool relay_due() const { return relay_due_; }
    // A guest sends its state hash at most this often (virtual time).
    void set_hash_interval_ns(std::int64_t interval_ns) { hash_interval_ns_ = interval_ns; }
    // Where the session tells what happens to others (a guest left, a stranger
    // was refused).
    void set_notice(std::function<void(const std::string&)> notice) { notice_ = std::move(notice); }
    void notice(const std::string& text) const { notice_(text); }

    SessionEnd end() const { return end_; }
    const std::string& end_text() const { return end_text_; }
    std::uint64_t bytes_sent() const { return link_->bytes_sent(); }
    std::uint64_t bytes_received() const { return link_->bytes_received(); }

  private:
    explicit MatchSession(std::unique_ptr<Link> link) : link_(std::move(link)) {}

    // A peer of the host: a stranger until its hello is good.
    struct Guest {
        int machine = 0;  // 0: not let in
        std::vector<std::uint32_t> round_trips_ms;
        std::uint64_t ping_token = 0;
        std::int64_t ping_sent_ns = 0;
        std::int64_t connected_ns = 0;
        std::int64_t script_end_ns = 0;
    };

    void host_event(const LinkEvent& event);
    void host_hello(int peer, const Hello& hello);
    void host_message(int peer, Guest& guest, const Message& message);
    void guest_event(const LinkEvent& event);
    void guest_left(int machine);
    void note_left(int machine, std::int64_t end_ns);
    // Sends keys to every machine but the one they came from (-1: none).
    void send_keys(const Keys& keys, int except_peer);
    void repeat_recent_keys();
    void ping_guests();
    bool all_measured() const;
    void start_match();
    void compare_hashes();
    void finish(SessionEnd end, std::string text);
    int peer_of(int machine) const;
    int machines_in() const;

    std::unique_ptr<Link> link_;
    HostPlan plan_;  // host only
    Hello hello_;    // guest only
    MatchSetup setup_;
    std::unique_ptr<KeyMerge> merge_;
    std::map<int, Guest> guests_;  // host: by peer number
    bool hosting_ = false;
    bool started_ = false;
    bool relay_due_ = false;  // host: guests' horizons not passed on yet
    std::vector<std::uint32_t> round_trips_ms_;
    struct RecentKeys {
        std::int64_t sent_ns;
        Keys keys;
        int except_peer;
    };
    std::deque<RecentKeys> recent_keys_;
    // Host: the state hashes not compared yet, by machine and checkpoint.
    std::array<std::map<std::uint32_t, StateHash>, max_machines> hashes_;
    std::array<std::uint32_t, max_machines> compared_up_to_{};
    std::uint64_t chain_hash_ = 0;
    std::int64_t hash_sent_ns_ = 0;
    std::int64_t hash_interval_ns_ = 50'000'000;
    SessionEnd end_ = SessionEnd::none;
    std::string end_text_;
    std::function<void(int in, int wanted)> lobby_;
    std::function<void(const std::string&)> notice_ = [](const std::string&) {};
};

}  // namespace bkt::net
