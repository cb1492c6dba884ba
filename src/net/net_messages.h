#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "machine/file_store.h"

namespace bkt::net {

// The protocol's own number: machines of another protocol refuse each other.
inline constexpr std::uint16_t protocol_version = 2;
inline constexpr int max_machines = 4;
// Bounds every decoder checks. A message larger than max_message_bytes is
// dropped unread.
inline constexpr std::size_t max_message_bytes = 20 * 1024;
inline constexpr std::size_t max_code_chars = 16;
inline constexpr std::size_t max_version_chars = 32;
inline constexpr std::size_t max_key_chars = 16;
inline constexpr std::size_t max_keys_per_message = 64;
inline constexpr std::size_t max_settings_chars = 16 * 1024 + 64;
inline constexpr std::size_t max_error_chars = 128;
inline constexpr std::size_t max_lineup_chars = 32;
// Virtual times on the wire stay below this (the clock's own range).
inline constexpr std::int64_t max_time_ns = std::int64_t(1) << 62;

// Why the host turned a machine away.
enum class Refusal : std::uint8_t {
    wrong_code = 1,
    other_protocol = 2,
    other_version = 3,
    other_build = 4,
    match_full = 5,
    match_started = 6,
    // Too many wrong codes came lately, from this address or from all: the
    // hello was not looked at. Try again later.
    try_later = 7,
    // The hello named a place in the match that another machine holds.
    place_taken = 8,
    // The match has as many watchers as it takes (the last reason: the
    // refusals counted are a table to here).
    too_many_watchers = 9,
};

// Watchers of one match at a time, at most.
inline constexpr int max_watchers = 16;

// Guest to host, first thing: who it is and the code it was given.
struct Hello {
    std::uint16_t protocol = protocol_version;
    std::string version;
    std::uint64_t build_fingerprint = 0;
    std::string code;
    std::int64_t script_end_ns = 0;  // headless: the time its run would end by itself
    // A machine coming back names the place it had (1..3); 0: any free one.
    std::uint8_t place = 0;
    // It only watches: it sends no keys and holds nobody back.
    bool watch = false;
};

struct Refused {
    Refusal reason = Refusal::wrong_code;
};

// Host to guest: let in, as machine `machine` (1..3; the host is 0), or as a
// watcher (0). A watcher, or a machine let in while the match runs (`late`),
// gets the match so far after the start: PastKeys, then Resume.
struct Welcome {
    std::uint8_t machine = 1;
    std::uint8_t machines_wanted = 2;
    bool late = false;
};

// The host measures the round trip: the guest echoes the token.
struct Ping {
    std::uint64_t token = 0;
};
struct Pong {
    std::uint64_t token = 0;
};

// Host to guest: everything a machine needs to play the match alike.
struct Start {
    std::uint64_t seed = 0;
    FileRead settings;
    std::int64_t input_delay_ns = 0;
    std::int64_t time_limit_ns = 0;
    std::uint8_t machines = 2;
    // The players the host's computer plays ("2P:2,4P:3"), whose sets a
    // person on any machine leaves alone in a battle; empty for none.
    std::string computer_lineup;
};

// Keys of one machine, with their sequence numbers from `first_sequence` on.
struct TimedKey {
    std::int64_t stamp_ns = 0;
    std::string key;
};
struct Keys {
    std::uint8_t machine = 0;
    std::uint32_t first_sequence = 0;
    std::vector<TimedKey> keys;
};

// "Machine m has sent its first `keys_sent` keys, all its keys up to horizon_ns."
// A horizon of max_time_ns is the machine's last: it sends no more keys, and
// end_ns (sent with that horizon only) is the virtual time from which it had
// nothing more to give, so that every machine can end the match at one time.
struct Horizon {
    std::uint8_t machine = 0;
    std::uint32_t keys_sent = 0;
    std::int64_t horizon_ns = 0;
    std::int64_t end_ns = 0;
};
struct Horizons {
    std::vector<Horizon> entries;  // at most one per machine
    // From the host: how many times a machine has come back so far. A
    // machine that has not heard of them all yet (the Back messages travel
    // reliably, horizons not) must not go by these horizons.
    std::uint32_t backs = 0;
};

// Host to guests: machine `machine` has left; its keys end at end_ns. When
// it had sent its last horizon before (end_ns is max_time_ns), final_end_ns
// is the end that came with it, which the match's end still counts.
struct Left {
    std::uint8_t machine = 0;
    std::int64_t end_ns = 0;
    std::int64_t final_end_ns = 0;
};

// Guest to host: the hash of its game state at checkpoint `index`.
struct StateHash {
    std::uint32_t index = 0;
    std::int64_t time_ns = 0;
    std::uint64_t hash = 0;
};

// Host to guests: machine `machine` went out of step with the host at this
// checkpoint (0 when it is the host's own word against every guest's).
struct OutOfStep {
    std::uint32_t index = 0;
    std::int64_t time_ns = 0;
    std::uint8_t machine = 0;
};

// Host to guests: the host is leaving; the match is over.
struct HostLeaving {};

// Host to a late machine or a watcher: keys of the match so far, in the
// order of their machine's sequence. `fresh`: the machine's typing rate
// counts afresh from these keys on (it came back here).
struct PastKeys {
    Keys keys;
    bool fresh = false;
};

// Host to a late machine or a watcher, after the past keys: where each
// machine of the match stands now. From here it follows the match.
struct MachineState {
    std::uint32_t keys_in = 0;  // its next key's sequence number
    std::int64_t horizon_ns = 0;
    std::int64_t end_ns = 0;  // with a last horizon
    bool left = false;
};
struct Resume {
    std::uint32_t backs = 0;  // as in Horizons
    std::vector<MachineState> machines;
};

// A late machine to the host: it has replayed the match up to the present
// and is ready to play its place again.
struct CaughtUp {};

// Host to everyone: machine `machine` is back; its keys go on from sequence
// `keys_in`, all stamped after horizon_ns, which nobody has passed.
struct Back {
    std::uint8_t machine = 1;
    std::uint32_t keys_in = 0;
    std::int64_t horizon_ns = 0;
};

// Host to everyone: this many watch the match.
struct Watching {
    std::uint8_t watchers = 0;
};

// Host to guests while machines are still joining: who is in.
struct Lobby {
    std::uint8_t machines_in = 1;
    std::uint8_t machines_wanted = 2;
};

using Message =
    std::variant<Hello, Refused, Welcome, Ping, Pong, Start, Keys, Horizons, Left, StateHash,
                 OutOfStep, HostLeaving, Lobby, PastKeys, Resume, CaughtUp, Back, Watching>;

std::vector<std::uint8_t> encode(const Message& message);
// Nothing when the bytes are not exactly one well-formed message: a field out
// of its bounds, a wrong type, bytes missing or left over.
std::optional<Message> decode(std::span<const std::uint8_t> bytes);

// What a refusal says, the same words on both sides.
std::string refusal_text(Refusal reason);

}  // namespace bkt::net
