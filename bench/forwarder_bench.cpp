// What the desktop's forwarder adds to a datagram's way: a round trip of a
// game-sized datagram on loopback, straight to an echoing socket, and through
// the forwarder's public socket and a loopback stand-in both ways (the path
// every datagram of a host, and of a guest that joined by code, takes).
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "net/meet/datagram_forwarder.h"

namespace bkt::net {
namespace {

struct Socket {
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    Endpoint endpoint;
    Socket() {
        const sockaddr_in address = Endpoint{loopback_ip, 0}.socket_address();
        bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
        sockaddr_in mine{};
        socklen_t size = sizeof mine;
        getsockname(fd, reinterpret_cast<sockaddr*>(&mine), &size);
        endpoint = Endpoint::of(mine);
    }
    ~Socket() { close(fd); }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
};

// Sends every datagram back where it came from, on a thread, until stopped.
class Echo {
  public:
    Echo() : thread_([this] { run(); }) {}
    ~Echo() {
        stop_ = true;
        thread_.join();
    }
    const Endpoint& endpoint() const { return socket_.endpoint; }

  private:
    void run() {
        std::array<char, 2048> buffer{};
        while (!stop_) {
            pollfd watched{socket_.fd, POLLIN, 0};
            if (poll(&watched, 1, 50) != 1) continue;
            sockaddr_in from{};
            socklen_t size = sizeof from;
            const ssize_t got = recvfrom(socket_.fd, buffer.data(), buffer.size(), 0,
                                         reinterpret_cast<sockaddr*>(&from), &size);
            if (got > 0)
                sendto(socket_.fd, buffer.data(), std::size_t(got), 0,
                       reinterpret_cast<const sockaddr*>(&from), size);
        }
    }
    Socket socket_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

struct Quiet final : ForwarderControl {
    void on_datagram(const Endpoint&, std::span<const std::uint8_t>, std::int64_t,
                     ForwarderOut&) override {}
    void send_relayed(const Endpoint&, std::span<const std::uint8_t>, std::int64_t,
                      ForwarderOut&) override {}
    std::int64_t on_time(std::int64_t now_ns, ForwarderOut&) override {
        return now_ns + 1'000'000'000;
    }
    std::optional<Endpoint> relay_server() const override { return std::nullopt; }
};

void round_trips(benchmark::State& state, const Socket& from, const Endpoint& to) {
    const std::string datagram(64, 'x');  // about a horizon with its headers
    const sockaddr_in address = to.socket_address();
    std::array<char, 2048> buffer{};
    for (auto _ : state) {
        sendto(from.fd, datagram.data(), datagram.size(), 0,
               reinterpret_cast<const sockaddr*>(&address), sizeof address);
        pollfd watched{from.fd, POLLIN, 0};
        if (poll(&watched, 1, 1000) != 1) {
            state.SkipWithError("a datagram was lost");
            break;
        }
        recv(from.fd, buffer.data(), buffer.size(), 0);
    }
}

void BM_LoopbackRoundTrip(benchmark::State& state) {
    const Echo echo;
    const Socket game;
    round_trips(state, game, echo.endpoint());
}
BENCHMARK(BM_LoopbackRoundTrip)->UseRealTime();

// The game's socket (ENet's, on 127.0.0.1) sends to the stand-in of the
// remote; the remote echoes to the public socket, which passes it back.
void BM_ForwardedRoundTrip(benchmark::State& state) {
    const Echo echo;
    const Socket game;
    Quiet control;
    std::string error;
    const std::unique_ptr<DatagramForwarder> forwarder = DatagramForwarder::open(0, error);
    forwarder->forward_to(game.endpoint.port);
    forwarder->start(control);
    const std::uint16_t stand_in = forwarder->stand_in_for(echo.endpoint(), false);
    round_trips(state, game, Endpoint{loopback_ip, stand_in});
}
BENCHMARK(BM_ForwardedRoundTrip)->UseRealTime();

}  // namespace
}  // namespace bkt::net
