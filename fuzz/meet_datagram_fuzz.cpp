// What a desktop reads from the internet while it finds its match, on any
// bytes: the meeting point's datagrams (an accepted one writes back to a form
// that reads the same), STUN messages (an accepted one writes back to the
// same attributes, and its integrity and fingerprint checks read only within
// it) and the relay's datagrams as the host's relay client takes them, after
// a real allocation: it never crashes and hands on only what came within
// the bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "net/meet/meet_datagrams.h"
#include "net/meet/stun_message.h"
#include "net/meet/turn_client.h"

namespace {
void require(bool condition) {
    if (!condition) std::abort();
}

bool same(const bkt::net::MeetDatagram& a, const bkt::net::MeetDatagram& b) {
    return a.kind == b.kind && a.code == b.code && a.cookie == b.cookie &&
           a.public_address == b.public_address && a.private_address == b.private_address &&
           a.relay == b.relay && a.turn == b.turn && a.bridge == b.bridge && a.user == b.user &&
           a.password == b.password && a.refresh_s == b.refresh_s && a.reason == b.reason &&
           a.port == b.port;
}

// A relay client with an allocation and a permission, as a host has it.
bkt::net::TurnClient& allocated_client() {
    using namespace bkt::net;
    static std::vector<std::vector<std::uint8_t>> sent;
    static TurnClient client("1:room-0", "pw", [](std::span<const std::uint8_t> bytes) {
        if (sent.size() > 64) sent.erase(sent.begin(), sent.end() - 1);  // bounded over runs
        sent.emplace_back(bytes.begin(), bytes.end());
    });
    static bool ready = false;
    if (ready) return client;
    ready = true;
    const auto answer = [&](std::uint16_t type, bool with_key) {
        StunMessage response;
        response.type = type;
        response.transaction = read_stun(sent.back())->transaction;
        const auto key = long_term_key("1:room-0", "realm", "pw");
        if (!with_key) {
            response.add(stun::error_code, std::vector<std::uint8_t>{0, 0, 4, 1});
            response.add(stun::realm, "realm").add(stun::nonce, "nonce");
        } else {
            response.add_address(stun::xor_relayed_address, Endpoint{0xCB007109, 50000});
        }
        client.on_datagram(write_stun(response,
                                      with_key ? std::span<const std::uint8_t>(key)
                                               : std::span<const std::uint8_t>(),
                                      true),
                           0);
    };
    client.start(0);
    answer(stun::allocate_request | stun::error_bits, false);
    answer(stun::allocate_request | stun::success_bit, true);
    require(client.relayed().has_value());
    client.permit(0xC6336407, 0);
    client.send(Endpoint{0xC6336407, 6000}, std::vector<std::uint8_t>{1, 2}, 0);
    return client;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace bkt::net;
    const std::span<const std::uint8_t> bytes(data, size);

    if (const std::optional<MeetDatagram> datagram = read_meet_datagram(bytes)) {
        require(size <= meet_most_bytes);
        const std::string again = write_meet_datagram(*datagram);
        require(again.size() <= meet_most_bytes);
        const std::optional<MeetDatagram> reread = read_meet_datagram(again);
        require(reread && same(*reread, *datagram));
    }

    if (const std::optional<StunMessage> message = read_stun(bytes)) {
        const std::optional<StunMessage> reread = read_stun(write_stun(*message, {}, false));
        require(reread && reread->type == message->type &&
                reread->attributes.size() == message->attributes.size());
        for (std::size_t i = 0; i < message->attributes.size(); ++i)
            require(reread->attributes[i].value == message->attributes[i].value);
        const std::uint8_t key[] = {1, 2, 3};
        stun_integrity_holds(bytes, key);
        stun_fingerprint_holds(bytes);
    }

    if (const std::optional<TurnClient::Relayed> relayed = allocated_client().on_datagram(bytes, 1))
        require(relayed->data.size() <= size);
    return 0;
}
