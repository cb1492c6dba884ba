#pragma once
#include <cstdint>
#include <deque>
#include <functional>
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
    int my_machine = 0;  // 0 is the host; -1 a watcher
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
    std::string computer_lineup;  // the host's computer players, as Start says them
    // A stranger that has not said a good hello this long after its
    // connection opened on the host's side is let go.
    std::int64_t hello_timeout_ns = 2'000'000'000;
};

// Why the joining or the match ended early.
enum class SessionEnd { none, refused, unreachable, host_left, out_of_step, stopped };

// How far each machine has vouched for its keys, sent at most this often.
inline constexpr std::int64_t horizon_interval_ns = 15'000'000;

// One machine's side of a match: joining (the host gathers the guests, each
// guest joins), then the match's traffic. The host is the hub: every guest's
// keys, horizons and state hashes go to it, and it passes keys and horizons on
// to the other guests. HostSession and GuestSession are the two roles; this
// is what the lockstep and the runner see of either.
class MatchSession {
  public:
    virtual ~MatchSession() = default;
    MatchSession(const MatchSession&) = delete;
    MatchSession& operator=(const MatchSession&) = delete;

    // Hosts a match on a link that listens for guests.
    static std::unique_ptr<MatchSession> host(const HostPlan& plan, std::unique_ptr<Link> link);
    // Says hello over a link joined to the host; gather() waits to be let in
    // and for the start.
    static std::unique_ptr<MatchSession> join(const Hello& hello, std::unique_ptr<Link> link);

    std::uint16_t port() const { return link_->port(); }
    virtual bool is_host() const = 0;

    // Host: lets machines in until all are there, measures the round trips and
    // starts the match. Guest: waits for the start. `on_lobby` tells how many
    // are in as that changes; `stop_requested` is asked while waiting. False
    // and an error text when the match does not start.
    virtual bool gather(const std::function<void(int in, int wanted)>& on_lobby,
                        const std::function<bool()>& stop_requested, std::string& error) = 0;

    const MatchSetup& setup() const { return setup_; }
    KeyMerge& merge() { return *merge_; }
    const std::vector<std::uint32_t>& round_trips_ms() const { return round_trips_ms_; }

    // ---- During the match ---------------------------------------------------
    // Sends this machine's new key (already in the merge) to the others.
    void send_key(std::uint32_t sequence, const TimedKey& key);
    // Vouches for this machine's keys up to horizon_ns (and, on the host, passes
    // on what the guests vouched for). A horizon of max_time_ns is the last,
    // with the virtual time from which the machine had nothing more to give.
    virtual void send_horizon(std::int64_t horizon_ns, Delivery delivery = Delivery::unreliable,
                              std::int64_t end_ns = 0) = 0;
    // The state hash at a checkpoint (every world update and stage); the
    // host compares them.
    virtual void note_checkpoint(std::uint32_t index, std::int64_t time_ns, std::uint64_t hash) = 0;
    // Takes what arrived, waiting up to timeout_ms for the first of it.
    void pump(int timeout_ms);
    // This machine stops playing: the others are told (the host's leaving ends
    // the match).
    virtual void leave() = 0;

    // Whether guests' horizons have come that the other guests have not been sent.
    virtual bool relay_due() const { return false; }

    // ---- Coming late --------------------------------------------------------
    // Whether this machine plays its keys in the match now: not a watcher, nor
    // a machine that came back while it replays the match so far.
    virtual bool playing() const { return true; }
    // Whether this machine only watches the match.
    virtual bool watching() const { return false; }
    // A machine that came back has replayed the match up to the present and
    // asks for its place again (playing() once it is back).
    virtual void caught_up() {}
    // How many watch the match, as the host last said.
    int watchers() const { return watchers_; }
    // A guest sends its state hash at most this often (virtual time).
    void set_hash_interval_ns(std::int64_t interval_ns) { hash_interval_ns_ = interval_ns; }
    // Where the session tells what happens to others (a guest left, a stranger
    // was refused).
    void set_notice(std::function<void(const std::string&)> notice) { notice_ = std::move(notice); }
    void notice(const std::string& text) const { notice_(text); }
    // Where the session tells that a machine (from 0) has left the match as
    // it played: its players take no more keys.
    void set_departure(std::function<void(int machine)> departure) {
        departure_ = std::move(departure);
    }

    SessionEnd end() const { return end_; }
    const std::string& end_text() const { return end_text_; }
    std::uint64_t bytes_sent() const { return link_->bytes_sent(); }
    std::uint64_t bytes_received() const { return link_->bytes_received(); }

  protected:
    explicit MatchSession(std::unique_ptr<Link> link) : link_(std::move(link)) {}

    // Takes what comes until the match starts, doing `each_round` after
    // every look; false, with the error, when it is stopped or ends first.
    bool pump_until_started(const std::function<bool()>& stop_requested, std::string& error,
                            const std::function<void()>& each_round);
    virtual void on_event(const LinkEvent& event) = 0;
    // After each pump: what is due by the wall clock.
    virtual void on_pumped() {}
    // Sends keys to every machine but the one they came from (-1: none).
    virtual void send_keys(const Keys& keys, int except_peer) = 0;
    // Sends the keys of the last moments again, unreliably, to those they
    // went to.
    virtual void send_again(const Keys& keys, int except_peer) = 0;
    void remember_sent(const Keys& keys, int except_peer);
    void repeat_recent_keys();
    // Folds the checkpoint's hash into the chain that vouches for all before it.
    std::uint64_t chain(std::uint32_t index, std::uint64_t hash);
    void finish(SessionEnd end, std::string text);
    // "machine 2": machines are numbered from 1 for people.
    static std::string machine_name(int machine) {
        return "machine " + std::to_string(machine + 1);
    }
    // "2 watching", or "nobody watching any more" when the last went.
    static std::string watchers_text(int watchers) {
        return watchers == 0 ? "nobody watching any more" : std::to_string(watchers) + " watching";
    }
    // Why a match ended out of step, in a player's words: who differed from
    // the host and how far into the game, to a tenth of a second.
    static std::string out_of_step_text(const std::string& who, std::int64_t time_ns) {
        const std::int64_t tenths = time_ns / 100'000'000;
        return who + " went out of step with the host " + std::to_string(tenths / 10) + "." +
               std::to_string(tenths % 10) +
               " s into the game: the machines no longer showed the same game";
    }

    std::unique_ptr<Link> link_;
    MatchSetup setup_;
    std::unique_ptr<KeyMerge> merge_;
    bool started_ = false;
    std::vector<std::uint32_t> round_trips_ms_;
    int watchers_ = 0;
    std::int64_t hash_interval_ns_ = 50'000'000;
    std::function<void(const std::string&)> notice_ = [](const std::string&) {};
    std::function<void(int)> departure_ = [](int) {};

  private:
    struct RecentKeys {
        std::int64_t sent_ns;
        Keys keys;
        int except_peer;
    };
    std::deque<RecentKeys> recent_keys_;
    std::uint64_t chain_hash_ = 0;
    SessionEnd end_ = SessionEnd::none;
    std::string end_text_;
};

}  // namespace bkt::net
