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
inline constexpr std::uint16_t protocol_version = 1;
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
};

// Guest to host, first thing: who it is and the code it was given.
struct Hello {
    std::uint16_t protocol = protocol_version;
    std::string version;
    std::uint64_t build_fingerprint = 0;
    std::string code;
    std::int64_t script_end_ns = 0;  // headless: the time its run would end by itself
};

struct Refused {
    Refusal reason = Refusal::wrong_code;
};

// Host to guest: let in, as machine `machine` (1..3; the host is 0).
struct Welcome {
    std::uint8_t machine = 1;
    std::uint8_t machines_wanted = 2;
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

// Host to guests while machines are still joining: who is in.
struct Lobby {
    std::uint8_t machines_in = 1;
    std::uint8_t machines_wanted = 2;
};

using Message = std::variant<Hello, Refused, Welcome, Ping, Pong, Start, Keys, Horizons, Left,
                             StateHash, OutOfStep, HostLeaving, Lobby>;

std::vector<std::uint8_t> encode(const Message& message);
// Nothing when the bytes are not exactly one well-formed message: a field out
// of its bounds, a wrong type, bytes missing or left over.
std::optional<Message> decode(std::span<const std::uint8_t> bytes);

// What a refusal says, the same words on both sides.
std::string refusal_text(Refusal reason);

}  // namespace bkt::net
