#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "net/meet/endpoint.h"

namespace bkt::net {

// The messages of STUN and its relay extension TURN, as the host's relay
// client needs them: a header, attributes, MESSAGE-INTEGRITY (HMAC-SHA1)
// and FINGERPRINT (CRC-32).
namespace stun {
inline constexpr std::uint32_t magic_cookie = 0x2112A442;
inline constexpr std::size_t header_bytes = 20;

// Methods with their class bits: requests, success and error responses,
// indications.
inline constexpr std::uint16_t binding_request = 0x0001;
inline constexpr std::uint16_t allocate_request = 0x0003;
inline constexpr std::uint16_t refresh_request = 0x0004;
inline constexpr std::uint16_t send_indication = 0x0016;
inline constexpr std::uint16_t data_indication = 0x0017;
inline constexpr std::uint16_t create_permission_request = 0x0008;
inline constexpr std::uint16_t channel_bind_request = 0x0009;
inline constexpr std::uint16_t success_bit = 0x0100;
inline constexpr std::uint16_t error_bits = 0x0110;

inline constexpr std::uint16_t username = 0x0006;
inline constexpr std::uint16_t message_integrity = 0x0008;
inline constexpr std::uint16_t error_code = 0x0009;
inline constexpr std::uint16_t channel_number = 0x000C;
inline constexpr std::uint16_t lifetime = 0x000D;
inline constexpr std::uint16_t xor_peer_address = 0x0012;
inline constexpr std::uint16_t data = 0x0013;
inline constexpr std::uint16_t realm = 0x0014;
inline constexpr std::uint16_t nonce = 0x0015;
inline constexpr std::uint16_t xor_relayed_address = 0x0016;
inline constexpr std::uint16_t requested_transport = 0x0019;
inline constexpr std::uint16_t xor_mapped_address = 0x0020;
inline constexpr std::uint16_t fingerprint = 0x8028;

// The channel numbers a client may bind.
inline constexpr std::uint16_t first_channel = 0x4000;
inline constexpr std::uint16_t last_channel = 0x7FFE;
}  // namespace stun

using TransactionId = std::array<std::uint8_t, 12>;

struct StunAttribute {
    std::uint16_t type = 0;
    std::vector<std::uint8_t> value;
};

struct StunMessage {
    std::uint16_t type = 0;
    TransactionId transaction{};
    std::vector<StunAttribute> attributes;

    const StunAttribute* find(std::uint16_t type) const;
    StunMessage& add(std::uint16_t type, std::span<const std::uint8_t> value);
    StunMessage& add(std::uint16_t type, std::string_view value);
    StunMessage& add_u32(std::uint16_t type, std::uint32_t value);
    StunMessage& add_address(std::uint16_t type, const Endpoint& endpoint);
    std::optional<Endpoint> address(std::uint16_t type) const;
    // The ERROR-CODE's number (401, 438...); 0 when there is none.
    int error() const;
};

// The message on the wire: its attributes padded to four bytes with zeros,
// then MESSAGE-INTEGRITY with `integrity_key` when one is given, then
// FINGERPRINT when asked for.
std::vector<std::uint8_t> write_stun(const StunMessage& message,
                                     std::span<const std::uint8_t> integrity_key, bool fingerprint);
// Nothing when the bytes are no well-formed STUN message (header, magic
// cookie, lengths, attributes within the message).
std::optional<StunMessage> read_stun(std::span<const std::uint8_t> bytes);
bool looks_like_stun(std::span<const std::uint8_t> bytes);
// Whether the message's MESSAGE-INTEGRITY is the HMAC-SHA1 of what precedes
// it under `key`, and its FINGERPRINT the CRC-32 of what precedes that.
bool stun_integrity_holds(std::span<const std::uint8_t> bytes, std::span<const std::uint8_t> key);
bool stun_fingerprint_holds(std::span<const std::uint8_t> bytes);
// The long-term credential's key: MD5 of "user:realm:password".
std::array<std::uint8_t, 16> long_term_key(std::string_view user, std::string_view realm,
                                           std::string_view password);

// A ChannelData message: a bound channel's number, then the datagram.
std::vector<std::uint8_t> write_channel_data(std::uint16_t channel,
                                             std::span<const std::uint8_t> data);
struct ChannelData {
    std::uint16_t channel = 0;
    std::span<const std::uint8_t> data;
};
std::optional<ChannelData> read_channel_data(std::span<const std::uint8_t> bytes);

}  // namespace bkt::net
