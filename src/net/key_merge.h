#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "net/net_messages.h"

namespace bkt::net {

// The one key stream of a match: every machine's keys, taken in (stamp,
// machine, sequence) order, and how far each machine has vouched for its keys
// (its horizon). A key may be taken once its stamp is reached and no machine's
// horizon is below it, so every machine takes the same keys at the same
// virtual times.
// What became of a key offered to the merge.
enum class KeyVerdict {
    taken,
    repeat,  // a copy of a key already in
    gap,     // keys before it in its machine's sequence are still to come
    broken,  // against the rules of the stream: no honest machine sends it
};

class KeyMerge {
  public:
    // One machine types at most this many keys in any virtual second (far
    // more than hands or a controller can). The rule depends on the keys
    // alone, so every machine takes or refuses a key alike.
    static constexpr std::size_t max_keys_per_second = 512;

    explicit KeyMerge(int machines);

    // A key of `machine`: taken when it is the next in its sequence, stamped
    // after the horizon the machine vouched for, not before its previous key,
    // and within the machine's typing rate.
    KeyVerdict offer_key(int machine, std::uint32_t sequence, const TimedKey& key);
    bool add_key(int machine, std::uint32_t sequence, const TimedKey& key) {
        return offer_key(machine, sequence, key) == KeyVerdict::taken;
    }
    // Counts once the machine's first `keys_sent` keys are in (a horizon sent
    // unreliably may overtake the keys it covers). Horizons never go back.
    void add_horizon(const Horizon& horizon);
    // The machine has left: its keys stamped after end_ns are dropped and it
    // holds no one back any more. One that had sent its last horizon
    // (end_ns is max_time_ns) keeps the end that came with it.
    void end_machine(int machine, std::int64_t end_ns, std::int64_t final_end_ns = 0);
    // A machine that left comes back: its keys go on from sequence keys_in,
    // each stamped after horizon_ns, which no machine's clock has passed. Its
    // typing rate counts afresh, alike everywhere.
    void resume_machine(int machine, std::uint32_t keys_in, std::int64_t horizon_ns);

    // A machine that comes late builds the stream the others have: the keys
    // of the match so far (`fresh` where the typing rate counted afresh),
    // then where each machine stands now. The keys are taken as they were on
    // the machine that sent them.
    void restore_key(int machine, std::uint32_t sequence, const TimedKey& key, bool fresh);
    void restore_state(int machine, const MachineState& state);

    // The lowest horizon of the machines still in: no key at or before it is
    // still to come. max_time_ns when none is left to wait for.
    std::int64_t lowest_horizon() const;
    // Once every machine still in has sent its last horizon: the virtual
    // time from which none of them had anything more to give (the latest of
    // their ends, those that left after their last horizon counted too), the
    // same on every machine.
    std::int64_t shared_end_ns() const;
    // The machine whose horizon is the lowest (to say who is waited for).
    int slowest_machine() const;
    std::optional<std::int64_t> next_stamp() const;
    // Takes the keys stamped at or before now_ns, in order.
    std::vector<std::string> take_due(std::int64_t now_ns);

    std::uint32_t keys_in(int machine) const { return sources_[std::size_t(machine)].keys_in; }
    std::int64_t horizon_of(int machine) const { return sources_[std::size_t(machine)].horizon_ns; }
    std::int64_t end_of(int machine) const { return sources_[std::size_t(machine)].end_ns; }
    // The machine's keys not yet taken.
    std::size_t waiting_keys(int machine) const { return sources_[std::size_t(machine)].waiting; }
    bool has_left(int machine) const { return sources_[std::size_t(machine)].left; }
    int machines() const { return machines_; }

  private:
    struct Queued {
        std::int64_t stamp_ns;
        int machine;
        std::uint32_t sequence;
        std::string key;
        bool operator<(const Queued& other) const {
            if (stamp_ns != other.stamp_ns) return stamp_ns < other.stamp_ns;
            if (machine != other.machine) return machine < other.machine;
            return sequence < other.sequence;
        }
    };
    struct Source {
        std::uint32_t keys_in = 0;
        std::int64_t horizon_ns = 0;
        std::int64_t end_ns = 0;  // with the last horizon
        std::int64_t last_stamp_ns = 0;
        std::size_t waiting = 0;
        // The stamps of its last max_keys_per_second keys, by sequence.
        std::array<std::int64_t, max_keys_per_second> recent_stamps_ns{};
        std::optional<Horizon> pending;  // waits for the keys it covers
        bool left = false;
    };
    bool valid_machine(int machine) const { return machine >= 0 && machine < machines_; }
    void apply_pending(Source& source);

    int machines_;
    std::array<Source, max_machines> sources_{};
    std::set<Queued> queued_;
};

}  // namespace bkt::net
