// boundarium-bridge: the desktop side of the meeting point's bridge between a
// desktop (ENet over UDP) and a page (WebRTC data channels, which the meeting
// point itself terminates). It speaks ENet on one UDP port and frames on its
// standard input and output (bridge_frames.h); it ends when its input ends.
//
// Usage: boundarium-bridge [--address IPV4] [--port N]
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "bridge/bridge_enet.h"
#include "bridge/bridge_frames.h"

namespace {

// ENet resends and pings on its own clock: it is looked at this often even
// when nothing comes.
constexpr int service_interval_ms = 5;
constexpr std::size_t read_chunk_bytes = 64 * 1024;
constexpr int usage_exit = 2;

struct Options {
    std::string address;
    std::uint16_t port = 0;
    bool good = true;
};

Options read_options(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        if (i + 1 >= argc) {
            options.good = false;
            break;
        }
        const std::string value = argv[++i];
        if (name == "--address") {
            options.address = value;
        } else if (name == "--port") {
            char* end = nullptr;
            const long port = std::strtol(value.c_str(), &end, 10);
            if (value.empty() || *end != '\0' || port < 0 || port > 65535) options.good = false;
            options.port = std::uint16_t(port);
        } else {
            options.good = false;
        }
    }
    return options;
}

// Writes all of it; false once the meeting point no longer reads.
bool write_all(const std::vector<std::uint8_t>& bytes) {
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t now = ::write(STDOUT_FILENO, bytes.data() + written, bytes.size() - written);
        if (now < 0 && errno == EINTR) continue;
        if (now <= 0) return false;
        written += std::size_t(now);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const Options options = read_options(argc, argv);
    if (!options.good) {
        std::cerr << "usage: boundarium-bridge [--address IPV4] [--port N]\n";
        return usage_exit;
    }
    // A meeting point that went is seen as a failed write, not a signal.
    std::signal(SIGPIPE, SIG_IGN);
    std::string error;
    const std::unique_ptr<bkt::bridge::BridgeEnet> bridge =
        bkt::bridge::BridgeEnet::listen(options.address, options.port, error);
    if (!bridge) {
        std::cerr << "boundarium-bridge: " << error << "\n";
        return EXIT_FAILURE;
    }
    bool writing = true;
    const auto out = [&](const bkt::bridge::Frame& frame) {
        writing = writing && write_all(bkt::bridge::frame_bytes(frame));
    };
    const std::string port = std::to_string(bridge->port());
    out({bkt::bridge::FrameKind::ready, 0, std::vector<std::uint8_t>(port.begin(), port.end())});

    bkt::bridge::FrameReader reader;
    std::vector<std::uint8_t> chunk(read_chunk_bytes);
    while (writing) {
        pollfd watched[2] = {{STDIN_FILENO, POLLIN, 0}, {bridge->socket_handle(), POLLIN, 0}};
        if (::poll(watched, 2, service_interval_ms) < 0 && errno != EINTR) break;
        if (watched[0].revents != 0) {
            const ssize_t got = ::read(STDIN_FILENO, chunk.data(), chunk.size());
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;  // the meeting point has gone
            reader.add({chunk.data(), std::size_t(got)});
            while (std::optional<bkt::bridge::Frame> frame = reader.next())
                bridge->take(*frame, out);
            if (reader.broken()) {
                std::cerr << "boundarium-bridge: unreadable frame on standard input\n";
                break;
            }
        }
        bridge->service(out);
    }
    bridge->close_all();
    return writing && !reader.broken() ? EXIT_SUCCESS : EXIT_FAILURE;
}
