/*
 * Runs either end of a match over a Link: the host admits guests, measures their round trips and
 * fixes the start, and a guest follows what the host tells it. A session is made by host or join,
 * then gather pumps the link until the match has started; keys, horizons and checkpoints need the
 * merge_ that the start creates, and leave comes last. Events enter through pump and go to the
 * host's or the guest's handler, which feeds merge_ and records an end in end_. Guests reach each
 * other through the host, which checks their keys against its own merge_ before passing them on.
 * In guests_, machine number 0 marks a connected stranger that has not been admitted.
 */
#include "net/match_session.h"

#include <algorithm>
#include <chrono>

namespace bkt::net {

namespace {

constexpr int pings_per_guest = 6;
constexpr std::int64_t ping_interval_ns = 30'000'000;
// A stranger that has not said a good hello by then is let go.
constexpr std::int64_t hello_timeout_ns = 3'000'000'000;
// Beyond half the round trip, the input delay covers jitter, the time between
// two horizons and a little for the machines' own work.
constexpr std::int64_t delay_margin_ns = 35'000'000;
// Checkpoints kept waiting for the other side's hash, per machine.
constexpr std::size_t max_pending_hashes = 4096;
// The host's own, kept until every guest has said its hash for them (the
// guests send one for many).
constexpr std::size_t max_own_hashes = 65536;
// Keys sent go again with every horizon for this long, at most this many.
constexpr std::int64_t key_repeat_ns = 100'000'000;
// Counts messages, not single keys: one entry may hold several keys passed on together.
constexpr std::size_t max_recent_keys = 16;
// The host waits this long for a welcome's goodbye to leave before it closes.
constexpr int close_timeout_ms = 300;

// Only differences between two readings are used, so a monotonic clock fits: a change of the
// system time cannot stretch a timeout or a round trip.
std::int64_t steady_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

// Sends nothing yet; hellos are answered as gather pumps them in.
std::unique_ptr<MatchSession> MatchSession::host(const HostPlan& plan, std::unique_ptr<Link> link) {
    std::unique_ptr<MatchSession> session(new MatchSession(std::move(link)));
    session->plan_ = plan;
    session->hosting_ = true;
    return session;
}

// The hello goes to peer 0, the host, and is flushed at once rather than left for the first pump.
// The answer, a Welcome or a Refused, comes in through guest_event.
std::unique_ptr<MatchSession> MatchSession::join(const Hello& hello, std::unique_ptr<Link> link) {
    std::unique_ptr<MatchSession> session(new MatchSession(std::move(link)));
    session->hello_ = hello;
    session->link_->send(0, hello, Delivery::reliable);
    session->link_->flush();
    return session;
}

// Starts at 1 for the host itself and skips strangers: two admitted guests and one stranger give
// 3.
int MatchSession::machines_in() const {
    int in = 1;
    for (const auto& [peer, guest] : guests_) in += guest.machine != 0;
    return in;
}

// Gives -1 for a number nobody holds, which host_hello uses to find a free one. Ask for numbers
// from 1 on, since a stranger's entry holds 0.
int MatchSession::peer_of(int machine) const {
    for (const auto& [peer, guest] : guests_)
        if (guest.machine == machine) return peer;
    return -1;
}

// The first end wins. A refused guest is disconnected right after the refusal, and without this
// check that disconnect would replace the reason with "the host has left".
void MatchSession::finish(SessionEnd end, std::string text) {
    if (end_ != SessionEnd::none) return;
    end_ = end;
    end_text_ = std::move(text);
}

// Blocks until the match has started (true) or has ended before that (false, with the reason in
// error). On the host start_match ends the loop; on a guest it is the Start message handled inside
// pump.
bool MatchSession::gather(const std::function<void(int in, int wanted)>& on_lobby,
                          const std::function<bool()>& stop_requested, std::string& error) {
    // Kept for guest_event, which calls it when the host sends a Lobby message; the host calls
    // on_lobby directly below.
    lobby_ = on_lobby;
    int told_in = 0;
    while (!started_) {
        if (stop_requested()) {
            finish(SessionEnd::stopped, "stopped while the machines were joining");
            leave();
            error = end_text_;
            return false;
        }
        // The short wait also bounds how long a stop request can go unnoticed.
        pump(10);
        if (end_ != SessionEnd::none) {
            error = end_text_;
            return false;
        }
        if (!is_host()) continue;
        // told_in starts at 0 and the count is at least 1, so the host reports itself on the first
        // round. A drop in the count is told as well, when a guest leaves the lobby.
        const int in = machines_in();
        if (in != told_in) {
            told_in = in;
            on_lobby(in, plan_.machines);
            for (const auto& [peer, guest] : guests_)
                if (guest.machine != 0)
                    link_->send(peer, Lobby{std::uint8_t(in), std::uint8_t(plan_.machines)},
                                Delivery::reliable);
        }
        // Pinging goes on while places are still open, so early guests may be fully measured by
        // the time the last one joins.
        ping_guests();
        if (in == plan_.machines && all_measured()) start_match();
        link_->flush();
    }
    return true;
}

void MatchSession::ping_guests() {
    const std::int64_t now_ns = steady_ns();
    for (auto it = guests_.begin(); it != guests_.end();) {
        auto& [peer, guest] = *it;
        // Stepping on before the entry is used keeps the loop valid should this entry be erased
        // meanwhile.
        ++it;
        if (guest.machine == 0) {
            // host_event erases the entry when the link reports the disconnect, not here.
            if (now_ns - guest.connected_ns > hello_timeout_ns) link_->disconnect(peer);
            continue;
        }
        // One ping at a time: the next goes when the last has come back.
        if (guest.round_trips_ms.size() >= std::size_t(pings_per_guest) || guest.ping_token != 0 ||
            now_ns - guest.ping_sent_ns < ping_interval_ns)
            continue;
        // The low bit is set so that a token is never 0, which stands for no ping under way: a
        // time of 1000 gives 1001.
        guest.ping_token = std::uint64_t(now_ns) | 1;
        guest.ping_sent_ns = now_ns;
        link_->send(peer, Ping{guest.ping_token}, Delivery::reliable);
    }
}

// Strangers do not hold up the start. With no guest admitted this is true, so gather checks the
// number of machines first.
bool MatchSession::all_measured() const {
    for (const auto& [peer, guest] : guests_)
        if (guest.machine != 0 && guest.round_trips_ms.size() < std::size_t(pings_per_guest))
            return false;
    return true;
}

// Settles what all machines must share (seed, settings, input delay, time limit) and sends it to
// each admitted guest. Called from gather once every place is taken and all guests are measured.
void MatchSession::start_match() {
    Start& start = setup_.start;
    start.seed = plan_.seed;
    start.settings = plan_.settings;
    start.machines = std::uint8_t(plan_.machines);
    // The round trips: a guest's keys reach another guest through the host,
    // over both their links.
    std::vector<std::int64_t> path_ns;
    // Without a planned time limit the match lasts until the longest script ends, whichever
    // machine runs it.
    std::int64_t latest_end_ns = plan_.own_script_end_ns;
    for (const auto& [peer, guest] : guests_) {
        if (guest.machine == 0) continue;
        std::vector<std::uint32_t> sorted = guest.round_trips_ms;
        std::sort(sorted.begin(), sorted.end());
        // With six samples this takes the fourth smallest: 10, 12, 14, 20, 21 and 90 ms give 20,
        // so one slow ping does not lengthen the delay.
        const std::uint32_t median_ms = sorted[sorted.size() / 2];
        round_trips_ms_.push_back(median_ms);
        path_ns.push_back(std::int64_t(median_ms) * 1'000'000);
        latest_end_ns = std::max(latest_end_ns, guest.script_end_ns);
    }
    std::sort(path_ns.rbegin(), path_ns.rend());
    // A key travels one way, hence half of each round trip. Guests at 60 and 40 ms are 50 ms apart
    // by way of the host; a single guest at 41 ms is 20.5 ms away. The two slowest links make the
    // longest path.
    const std::int64_t longest_path_ns =
        path_ns.size() >= 2 ? (path_ns[0] + path_ns[1]) / 2 : path_ns[0] / 2;
    // The margin holds the jitter, the time between two horizons and the
    // machines' own work; jitter beyond it costs an occasional short wait,
    // which is cheaper than a longer delay on every key.
    // Between two guests the host passes horizons on at its own pace.
    const std::int64_t relay_ns = plan_.machines > 2 ? horizon_interval_ns : 0;
    const std::int64_t chosen_ns =
        longest_path_ns + delay_margin_ns + relay_ns + plan_.extra_input_delay_ns;
    // Rounded up to whole milliseconds: 20.5 ms of path and 35 ms of margin, with nothing extra,
    // make 55.5 and so 56 ms. A delay given in the plan is taken as it is.
    start.input_delay_ns =
        plan_.input_delay_ns.value_or((chosen_ns + 999'999) / 1'000'000 * 1'000'000);
    start.time_limit_ns = plan_.time_limit_ns.value_or(latest_end_ns);
    // Must exist before started_ is set, because the message handlers use merge_ without a check
    // once the match has started.
    merge_ = std::make_unique<KeyMerge>(plan_.machines);
    for (const auto& [peer, guest] : guests_)
        if (guest.machine != 0) link_->send(peer, start, Delivery::reliable);
    started_ = true;
}

void MatchSession::host_event(const LinkEvent& event) {
    switch (event.kind) {
        case LinkEvent::Kind::connected:
            // Creates the entry as a stranger and starts the time it has for its hello.
            guests_[event.peer].connected_ns = steady_ns();
            return;
        case LinkEvent::Kind::disconnected: {
            const auto found = guests_.find(event.peer);
            if (found == guests_.end()) return;
            // Copied out because erasing destroys the entry. The erase comes before guest_left so
            // that the news of the leaving is not sent to the peer that has gone.
            const int machine = found->second.machine;
            guests_.erase(found);
            if (machine != 0) guest_left(machine);
            return;
        }
        case LinkEvent::Kind::message:
            break;
    }
    const auto found = guests_.find(event.peer);
    if (found == guests_.end() || !event.message) return;  // malformed: ignored
    Guest& guest = found->second;
    if (guest.machine == 0) {
        // A stranger's only message that counts is a hello.
        if (const Hello* hello = std::get_if<Hello>(&*event.message))
            host_hello(event.peer, *hello);
        return;
    }
    host_message(event.peer, guest, *event.message);
}

void MatchSession::host_hello(int peer, const Hello& hello) {
    // Until the code is right a stranger learns nothing but that; every
    // answer is far smaller than a hello.
    std::optional<Refusal> refusal;
    // The order decides which reason is told. A started match with every place taken answers
    // match_full; match_started is reached only after a guest has left and freed a place.
    if (hello.code != plan_.code)
        refusal = Refusal::wrong_code;
    else if (hello.protocol != protocol_version)
        refusal = Refusal::other_protocol;
    else if (hello.version != plan_.version)
        refusal = Refusal::other_version;
    else if (hello.build_fingerprint != plan_.build_fingerprint)
        refusal = Refusal::other_build;
    else if (machines_in() >= plan_.machines)
        refusal = Refusal::match_full;
    else if (started_)
        refusal = Refusal::match_started;
    if (refusal) {
        link_->send(peer, Refused{*refusal}, Delivery::reliable);
        // The link sends what is queued before it disconnects, so the refusal still goes out.
        link_->disconnect(peer);
        notice_("refused a machine: " + refusal_text(*refusal));
        return;
    }
    // Takes the lowest free number: if machine 1 left the lobby while 2 stayed, the newcomer
    // becomes 1. As a place is known to be free, the result stays below plan_.machines.
    int machine = 1;
    while (peer_of(machine) >= 0) ++machine;
    Guest& guest = guests_[peer];
    guest.machine = machine;
    guest.script_end_ns = hello.script_end_ns;
    link_->send(peer, Welcome{std::uint8_t(machine), std::uint8_t(plan_.machines)},
                Delivery::reliable);
}

// Handles messages of admitted guests. Pongs count in the lobby already; everything else needs
// merge_ and waits for the start.
void MatchSession::host_message(int peer, Guest& guest, const Message& message) {
    if (const Pong* pong = std::get_if<Pong>(&message)) {
        if (pong->token != guest.ping_token || guest.ping_sent_ns == 0) return;
        // Rounded up, so 12.3 ms counts as 13 and a trip of less than a millisecond as 1.
        guest.round_trips_ms.push_back(
            std::uint32_t((steady_ns() - guest.ping_sent_ns + 999'999) / 1'000'000));
        // Lets ping_guests send the next ping, once the interval since the last sending has
        // passed.
        guest.ping_token = 0;
        return;
    }
    if (!started_) return;
    if (const Keys* keys = std::get_if<Keys>(&message)) {
        // A guest speaks only for itself, and only keys that fit the stream
        // are passed on, so every machine keeps the same ones.
        if (keys->machine != guest.machine) return;
        Keys passed{keys->machine, keys->first_sequence, {}};
        for (std::size_t i = 0; i < keys->keys.size(); ++i) {
            const std::uint32_t sequence = keys->first_sequence + std::uint32_t(i);
            if (merge_->add_key(guest.machine, sequence, keys->keys[i]))
                passed.keys.push_back(keys->keys[i]);
        }
        // Repeated copies of keys already in end here, so the host does not pass them on twice.
        if (passed.keys.empty()) return;
        // add_key takes only the next key in sequence, so the accepted ones are the newest in the
        // merge. With 5 keys in, a message of keys 3 to 6 adds 5 and 6; then 7 in less 2 passed
        // gives 5 as the first.
        passed.first_sequence = merge_->keys_in(guest.machine) - std::uint32_t(passed.keys.size());
        send_keys(passed, peer);
        return;
    }
    if (const Horizons* horizons = std::get_if<Horizons>(&message)) {
        for (const Horizon& entry : horizons->entries) {
            if (entry.machine != guest.machine) continue;
            // Compared before and after, because a horizon whose keys are not all in yet does not
            // count at once. Only a real advance asks for a relay, which goes out with the next
            // send_horizon.
            const std::int64_t before_ns = merge_->horizon_of(guest.machine);
            merge_->add_horizon(entry);
            relay_due_ = relay_due_ || merge_->horizon_of(guest.machine) != before_ns;
        }
        return;
    }
    if (const StateHash* hash = std::get_if<StateHash>(&message)) {
        auto& pending = hashes_[std::size_t(guest.machine)];
        // Compared at once, as the host may have passed this checkpoint already; otherwise it
        // waits here until note_checkpoint gets there.
        pending[hash->index] = *hash;
        if (pending.size() > max_pending_hashes) pending.erase(pending.begin());
        compare_hashes();
        return;
    }
}

void MatchSession::guest_left(int machine) {
    // In the lobby there are no keys to cut off: erasing the guest has already freed its place.
    if (!started_ || !merge_) return;
    // Its keys end where it last vouched for them: everything before is
    // everywhere already, whatever came later is dropped everywhere.
    const std::int64_t end_ns = merge_->horizon_of(machine);
    merge_->end_machine(machine, end_ns);
    hashes_[std::size_t(machine)].clear();
    for (const auto& [peer, guest] : guests_)
        if (guest.machine != 0)
            link_->send(peer, Left{std::uint8_t(machine), end_ns}, Delivery::reliable);
    note_left(machine, end_ns);
}

void MatchSession::note_left(int machine, std::int64_t end_ns) {
    // A machine that had sent all its keys simply reached the end.
    if (end_ns >= max_time_ns) return;
    notice_("machine " + std::to_string(machine + 1) + " has left; its keys end at virtual time " +
            std::to_string(end_ns) + " ns");
}

// Matches each guest's waiting hashes, lowest checkpoint first, against the host's own. Runs
// whenever either side adds one, so it does not matter who is ahead.
void MatchSession::compare_hashes() {
    auto& own = hashes_[0];
    for (int machine = 1; machine < max_machines; ++machine) {
        auto& theirs = hashes_[std::size_t(machine)];
        while (!theirs.empty()) {
            const auto mine = own.find(theirs.begin()->first);
            // The host has not reached this checkpoint yet, so the later ones must wait too.
            if (mine == own.end()) break;
            if (mine->second.hash != theirs.begin()->second.hash) {
                const OutOfStep out{mine->first, mine->second.time_ns};
                for (const auto& [peer, guest] : guests_)
                    if (guest.machine != 0) link_->send(peer, out, Delivery::reliable);
                // Flushed before the end is recorded, since the session may be closed soon after
                // and the guests should still learn why.
                link_->flush();
                finish(SessionEnd::out_of_step,
                       "machine " + std::to_string(machine + 1) +
                           " went out of step with the host by virtual time " +
                           std::to_string(out.time_ns) + " ns (checkpoint " +
                           std::to_string(out.index) + ")");
                return;
            }
            compared_up_to_[std::size_t(machine)] = theirs.begin()->first;
            theirs.erase(theirs.begin());
        }
    }
    // What every guest still in has confirmed is no longer needed.
    std::uint32_t confirmed = ~std::uint32_t(0);
    bool any = false;
    for (int machine = 1; machine < merge_->machines(); ++machine) {
        if (merge_->has_left(machine)) continue;
        any = true;
        confirmed = std::min(confirmed, compared_up_to_[std::size_t(machine)]);
    }
    // Nobody is left to compare with, so nothing has to be kept.
    if (!any) own.clear();
    while (!own.empty() && own.begin()->first < confirmed) own.erase(own.begin());
    if (own.size() > max_own_hashes) own.erase(own.begin());
}

// A guest's one peer is the host, so the peer number is not looked at. The order of the branches
// matters: those above the started_ check work in the lobby, those below it rely on merge_.
void MatchSession::guest_event(const LinkEvent& event) {
    if (event.kind == LinkEvent::Kind::disconnected) {
        finish(SessionEnd::host_left, "the host has left the match");
        return;
    }
    if (event.kind != LinkEvent::Kind::message || !event.message) return;
    const Message& message = *event.message;
    if (const Refused* refused = std::get_if<Refused>(&message)) {
        finish(SessionEnd::refused,
               "the host refused to let this machine join: " + refusal_text(refused->reason));
    } else if (const Welcome* welcome = std::get_if<Welcome>(&message)) {
        setup_.my_machine = welcome->machine;
    } else if (const Ping* ping = std::get_if<Ping>(&message)) {
        link_->send(0, Pong{ping->token}, Delivery::reliable);
    } else if (const Lobby* lobby = std::get_if<Lobby>(&message)) {
        if (lobby_) lobby_(lobby->machines_in, lobby->machines_wanted);
    } else if (const Start* start = std::get_if<Start>(&message)) {
        // A Start counts once and only after a Welcome. A second one would replace merge_ and lose
        // the keys already in it.
        if (started_ || setup_.my_machine == 0) return;
        setup_.start = *start;
        merge_ = std::make_unique<KeyMerge>(start->machines);
        started_ = true;
    } else if (!started_) {
        return;
    } else if (const Keys* keys = std::get_if<Keys>(&message)) {
        if (keys->machine == setup_.my_machine) return;
        // The result of add_key is not needed: a repeated copy is refused as out of sequence,
        // which is normal here.
        for (std::size_t i = 0; i < keys->keys.size(); ++i)
            merge_->add_key(keys->machine, keys->first_sequence + std::uint32_t(i), keys->keys[i]);
    } else if (const Horizons* horizons = std::get_if<Horizons>(&message)) {
        for (const Horizon& entry : horizons->entries)
            if (entry.machine != setup_.my_machine) merge_->add_horizon(entry);
    } else if (const Left* left = std::get_if<Left>(&message)) {
        if (left->machine == setup_.my_machine) return;
        // The host sends the end time, so every machine cuts the keys at the same stamp instead of
        // at the horizon it happens to know.
        merge_->end_machine(left->machine, left->end_ns);
        note_left(left->machine, left->end_ns);
    } else if (const OutOfStep* out = std::get_if<OutOfStep>(&message)) {
        finish(SessionEnd::out_of_step,
               "this machine went out of step with the host by virtual time " +
                   std::to_string(out->time_ns) + " ns (checkpoint " + std::to_string(out->index) +
                   ")");
    } else if (std::holds_alternative<HostLeaving>(message)) {
        finish(SessionEnd::host_left, "the host has left the match");
    }
}

// The handlers run inside this call, so the session may have started or ended when it returns;
// callers look at end() afterwards.
void MatchSession::pump(int timeout_ms) {
    link_->service(timeout_ms, [this](const LinkEvent& event) {
        if (is_host())
            host_event(event);
        else
            guest_event(event);
    });
}

// The key must already be in this machine's own merge under this sequence number. The -1 matches
// no peer, so nobody is left out.
void MatchSession::send_key(std::uint32_t sequence, const TimedKey& key) {
    send_keys(Keys{std::uint8_t(setup_.my_machine), sequence, {key}}, -1);
}

void MatchSession::send_keys(const Keys& keys, int except_peer) {
    if (is_host()) {
        for (const auto& [peer, guest] : guests_)
            if (peer != except_peer && guest.machine != 0)
                link_->send(peer, keys, Delivery::reliable);
    } else {
        link_->send(0, keys, Delivery::reliable);
    }
    // The left-out peer is remembered too, so that the repeats also skip the guest the keys came
    // from.
    recent_keys_.push_back(RecentKeys{steady_ns(), keys, except_peer});
    if (recent_keys_.size() > max_recent_keys) recent_keys_.pop_front();
}

void MatchSession::repeat_recent_keys() {
    // A lost datagram of keys costs a resend, which ENet makes only after
    // about a round trip and more; the copies that go with the next horizons
    // usually get there first (the receiver keeps the first that comes).
    const std::int64_t now_ns = steady_ns();
    // Entries are in order of sending, so the search stops at the first one still fresh.
    while (!recent_keys_.empty() && now_ns - recent_keys_.front().sent_ns > key_repeat_ns)
        recent_keys_.pop_front();
    for (const RecentKeys& recent : recent_keys_) {
        if (!is_host()) {
            link_->send(0, recent.keys, Delivery::unreliable);
            continue;
        }
        for (const auto& [peer, guest] : guests_)
            if (peer != recent.except_peer && guest.machine != 0)
                link_->send(peer, recent.keys, Delivery::unreliable);
    }
}

// Needs a started match. Keys are repeated before the horizon, which carries the count of keys it
// covers, so a receiver still missing some can hold it back.
void MatchSession::send_horizon(std::int64_t horizon_ns, Delivery delivery) {
    const int me = setup_.my_machine;
    repeat_recent_keys();
    const Horizon own{std::uint8_t(me), merge_->keys_in(me), horizon_ns};
    if (!is_host()) {
        link_->send(0, Horizons{{own}}, delivery);
        link_->flush();
        return;
    }
    for (const auto& [peer, guest] : guests_) {
        if (guest.machine == 0) continue;
        Horizons passed{{own}};
        // Each guest gets the others' horizons as the host knows them, without its own or those of
        // machines that have left. In a match of four, guest 2 is sent those of machines 0, 1 and
        // 3.
        for (int machine = 1; machine < merge_->machines(); ++machine) {
            if (machine == guest.machine || merge_->has_left(machine)) continue;
            passed.entries.push_back(Horizon{std::uint8_t(machine), merge_->keys_in(machine),
                                             merge_->horizon_of(machine)});
        }
        link_->send(peer, passed, delivery);
    }
    relay_due_ = false;
    link_->flush();
}

// Every machine must call this for the same checkpoints in the same order, since each value builds
// on the last. A difference at checkpoint 7 carries into the later ones, so it shows even if the
// guest did not send 7.
void MatchSession::note_checkpoint(std::uint32_t index, std::int64_t time_ns, std::uint64_t hash) {
    // Each hash carries all before it, so a guest sends one now and then and
    // still vouches for every checkpoint up to it.
    chain_hash_ = (chain_hash_ ^ hash) * 0x100000001b3ULL + index;
    const StateHash state{index, time_ns, chain_hash_};
    if (!is_host()) {
        // The chain is already updated, so a checkpoint skipped here still counts in the next hash
        // sent. Index 0 goes out whatever the interval.
        if (time_ns - hash_sent_ns_ < hash_interval_ns_ && index != 0) return;
        hash_sent_ns_ = time_ns;
        link_->send(0, state, Delivery::reliable);
        return;
    }
    // The host keeps each checkpoint, because it cannot tell which ones a guest will send.
    hashes_[0][index] = state;
    compare_hashes();
}

// Also used before the start, when gather is stopped. A guest sends no goodbye of its own: the
// host notices the disconnect and ends its keys in guest_left.
void MatchSession::leave() {
    if (is_host()) {
        for (const auto& [peer, guest] : guests_)
            if (guest.machine != 0) link_->send(peer, HostLeaving{}, Delivery::reliable);
    }
    link_->close(close_timeout_ms);
}

}  // namespace bkt::net
