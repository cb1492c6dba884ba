// A machine that speaks the game's online protocol and breaks its rules, for
// the tests of the host's and the guest's defences. Every mode is bounded in
// time and prints one line of what it saw.
//
//   bad_peer guess HOST PORT SECONDS CONNECTIONS   wrong codes as fast as answered
//   bad_peer half-open HOST PORT COUNT SECONDS     connections never completed
//   bad_peer silent HOST PORT COUNT SECONDS        connected, never a hello
//   bad_peer flood-keys HOST PORT CODE SECONDS     65,536 keys at the end of time
//   bad_peer quiet-lobby HOST PORT CODE SECONDS    let in, never answers a ping
//   bad_peer quiet-match HOST PORT CODE SECONDS    plays, never sends a horizon
//   bad_peer bad-host PORT SECONDS                 a host whose start is not the game's
// As a guest it speaks from 127.0.0.2, so that a host on loopback tells it
// from honest guests by address, as it would on a network.
#include <enet/enet.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/online_match_parts.h"
#include "app/version.h"
#include "net/enet_link.h"
#include "net/join_code.h"
#include "net/net_messages.h"

namespace {

using namespace bkt::net;
using Clock = std::chrono::steady_clock;

// The bad machine's own address on loopback, apart from the honest guests'.
const std::string own_address = "127.0.0.2";

Clock::time_point deadline_after(double seconds) {
    return Clock::now() + std::chrono::milliseconds(std::int64_t(seconds * 1000));
}

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

Hello hello_with(const std::string& code) {
    Hello hello;
    hello.version = "bad";
    hello.code = code;
    return hello;
}

// Hellos with wrong codes over CONNECTIONS links at once, each a new
// connection after its refusal, until the time is up.
int guess(const std::string& host, std::uint16_t port, double seconds, int connections) {
    std::mt19937 random(7);
    std::uniform_int_distribution<std::size_t> letter(0, join_code_alphabet.size() - 1);
    const auto wrong_code = [&] {
        std::string code;
        for (std::size_t i = 0; i < join_code_letters; ++i)
            code += join_code_alphabet[letter(random)];
        return code;
    };
    std::vector<std::unique_ptr<EnetLink>> links(static_cast<std::size_t>(connections));
    std::uint64_t hellos = 0, wrong = 0, later = 0, other = 0, welcomed = 0;
    const auto end = deadline_after(seconds);
    while (Clock::now() < end) {
        for (auto& link : links) {
            if (!link) {
                std::string error;
                link = EnetLink::connect(host, port, 500, error, own_address);
                if (!link) continue;
                link->send(0, hello_with(wrong_code()), Delivery::reliable);
                link->flush();
                ++hellos;
            }
            bool done = false;
            link->service(0, [&](const LinkEvent& event) {
                if (event.kind == LinkEvent::Kind::disconnected) done = true;
                if (event.kind != LinkEvent::Kind::message || !event.message) return;
                if (const Refused* refused = std::get_if<Refused>(&*event.message)) {
                    if (refused->reason == Refusal::wrong_code)
                        ++wrong;
                    else if (refused->reason == Refusal::try_later)
                        ++later;
                    else
                        ++other;
                    done = true;
                } else if (std::holds_alternative<Welcome>(*event.message)) {
                    ++welcomed;
                }
            });
            if (done) link.reset();
        }
    }
    std::cout << "hellos " << hellos << " wrong " << wrong << " later " << later << " other "
              << other << " welcomed " << welcomed << " seconds " << seconds << '\n';
    return 0;
}

// ENet hosts that each send a connect and never answer the host's reply;
// every second a fresh set, as a flood keeps the places taken.
int half_open(const std::string& host, std::uint16_t port, int count, double seconds) {
    if (enet_initialize() != 0) return 1;
    ENetAddress address{};
    enet_address_set_host(&address, host.c_str());
    address.port = port;
    std::uint64_t sent = 0;
    const auto end = deadline_after(seconds);
    while (Clock::now() < end) {
        std::vector<ENetHost*> hosts;
        ENetAddress from{};
        enet_address_set_host_ip(&from, own_address.c_str());
        for (int i = 0; i < count; ++i) {
            ENetHost* each = enet_host_create(&from, 1, 2, 0, 0);
            if (!each) break;
            enet_host_connect(each, &address, 2, 0);
            enet_host_flush(each);
            hosts.push_back(each);
            ++sent;
        }
        struct timespec pause {
            1, 0
        };
        nanosleep(&pause, nullptr);
        for (ENetHost* each : hosts) enet_host_destroy(each);
    }
    std::cout << "half-open connects " << sent << '\n';
    enet_deinitialize();
    return 0;
}

// Connections that never say hello; each dropped one comes back.
int silent(const std::string& host, std::uint16_t port, int count, double seconds) {
    std::vector<std::unique_ptr<EnetLink>> links(static_cast<std::size_t>(count));
    std::uint64_t connects = 0, dropped = 0;
    const auto end = deadline_after(seconds);
    while (Clock::now() < end) {
        for (auto& link : links) {
            if (!link) {
                std::string error;
                link = EnetLink::connect(host, port, 300, error, own_address);
                connects += link != nullptr;
                continue;
            }
            bool gone = false;
            link->service(1, [&](const LinkEvent& event) {
                gone = gone || event.kind == LinkEvent::Kind::disconnected;
            });
            if (gone) {
                ++dropped;
                link.reset();
            }
        }
    }
    std::cout << "connects " << connects << " dropped " << dropped << '\n';
    return 0;
}

// A guest let in with the right code: what it does once in is the mode's.
class Guest {
  public:
    bool join(const std::string& host, std::uint16_t port, const std::string& code) {
        std::string error;
        link_ = EnetLink::connect(host, port, 3000, error, own_address);
        if (!link_) return false;
        // This build's own hello: the host lets it in, and only what it
        // does afterwards is wrong.
        Hello hello = hello_with(normal_join_code(code).value_or(code));
        hello.version = std::string(bkt::program_version);
        hello.build_fingerprint = bkt::this_build_fingerprint();
        link_->send(0, hello, Delivery::reliable);
        link_->flush();
        return true;
    }
    // Takes what came; false once the host let this machine go.
    bool look(bool answer_pings) {
        bool gone = false;
        link_->service(2, [&](const LinkEvent& event) {
            if (event.kind == LinkEvent::Kind::disconnected) gone = true;
            if (event.kind != LinkEvent::Kind::message || !event.message) return;
            const Message& message = *event.message;
            if (const Welcome* welcome = std::get_if<Welcome>(&message))
                machine_ = welcome->machine;
            if (const Ping* ping = std::get_if<Ping>(&message); ping && answer_pings)
                link_->send(0, Pong{ping->token}, Delivery::reliable);
            if (std::holds_alternative<Start>(message)) started_ = true;
            if (std::holds_alternative<Refused>(message)) gone = true;
        });
        link_->flush();
        return !gone;
    }
    EnetLink& link() { return *link_; }
    std::uint8_t machine() const { return machine_; }
    bool started() const { return started_; }

  private:
    std::unique_ptr<EnetLink> link_;
    std::uint8_t machine_ = 0;
    bool started_ = false;
};

int guest_mode(const std::string& mode, const std::string& host, std::uint16_t port,
               const std::string& code, double seconds) {
    Guest guest;
    if (!guest.join(host, port, code)) {
        std::cout << "no connection\n";
        return 1;
    }
    const auto start = Clock::now();
    const auto end = deadline_after(seconds);
    std::uint32_t keys_sent = 0;
    bool flooded = false;
    while (Clock::now() < end) {
        const bool quiet_in_lobby = mode == "quiet-lobby";
        if (!guest.look(!quiet_in_lobby)) {
            std::cout << "dropped after " << seconds_since(start) << " s, " << keys_sent
                      << " keys sent\n";
            return 0;
        }
        if (!guest.started() || mode != "flood-keys" || flooded) continue;
        // Keys at the end of time, as many as the stream ever held, and a
        // horizon that covers them, so that this machine holds nobody back
        // and the match runs on with the stream full.
        for (std::uint32_t first = 0; first < 65536; first += max_keys_per_message) {
            Keys keys{guest.machine(), first, {}};
            for (std::size_t i = 0; i < max_keys_per_message; ++i)
                keys.keys.push_back(TimedKey{max_time_ns - 1, "x"});
            guest.link().send(0, keys, Delivery::reliable);
            keys_sent += std::uint32_t(max_keys_per_message);
            if (first % 4096 == 0) guest.look(true);
        }
        guest.link().send(0, Horizons{{Horizon{guest.machine(), keys_sent, max_time_ns - 2, 0}}},
                          Delivery::reliable);
        flooded = true;
    }
    std::cout << "still in after " << seconds << " s, " << keys_sent << " keys sent\n";
    return 0;
}

// A host that lets the guest in and then sends a start whose settings error
// is 128 escape bytes, and vouches for all its keys, so that the guest's game
// runs on to read its settings.
int bad_host(std::uint16_t port, double seconds) {
    std::string error;
    std::unique_ptr<EnetLink> link = EnetLink::listen(port, error);
    if (!link) {
        std::cout << error << '\n';
        return 1;
    }
    std::cout << "boundarium --join 127.0.0.1:" << link->port() << " ACDEF-GHJKM" << std::endl;
    const auto end = deadline_after(seconds);
    while (Clock::now() < end) {
        link->service(10, [&](const LinkEvent& event) {
            if (event.kind != LinkEvent::Kind::message || !event.message) return;
            if (!std::holds_alternative<Hello>(*event.message)) return;
            link->send(event.peer, Welcome{1, 2}, Delivery::reliable);
            Start start;
            start.settings.error = std::string(128, '\x1b');
            start.time_limit_ns = 10'000'000'000;
            start.input_delay_ns = 1'000'000;
            link->send(event.peer, start, Delivery::reliable);
            link->send(event.peer, Horizons{{Horizon{0, 0, max_time_ns, 0}}}, Delivery::reliable);
            link->flush();
        });
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> a(argv + 1, argv + argc);
    const auto port_at = [&](std::size_t i) { return std::uint16_t(std::stoi(a.at(i))); };
    try {
        const std::string& mode = a.at(0);
        if (mode == "guess")
            return guess(a.at(1), port_at(2), std::stod(a.at(3)), std::stoi(a.at(4)));
        if (mode == "half-open")
            return half_open(a.at(1), port_at(2), std::stoi(a.at(3)), std::stod(a.at(4)));
        if (mode == "silent")
            return silent(a.at(1), port_at(2), std::stoi(a.at(3)), std::stod(a.at(4)));
        if (mode == "flood-keys" || mode == "quiet-lobby" || mode == "quiet-match")
            return guest_mode(mode, a.at(1), port_at(2), a.at(3), std::stod(a.at(4)));
        if (mode == "bad-host") return bad_host(port_at(1), std::stod(a.at(2)));
    } catch (const std::exception& error) {
        std::cerr << "bad_peer: " << error.what() << '\n';
    }
    std::cerr << "usage: see the top of tests/net/bad_peer.cpp\n";
    return 2;
}
