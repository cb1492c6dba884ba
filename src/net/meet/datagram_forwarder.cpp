#include "net/meet/datagram_forwarder.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <vector>

#include "net/meet/meet_datagrams.h"
#include "platform/steady_time.h"

namespace bkt::net {

namespace {
constexpr std::size_t datagram_room = 4096;
constexpr std::int64_t ns_per_ms = 1'000'000;
constexpr std::int64_t sweep_interval_ns = 1'000'000'000;
// Datagrams taken from one socket before the others get their turn.
constexpr int burst = 64;

// Port 0 lets the system choose a free one, which port_of() then reads back. The socket must not
// block, because run() reads each one until recvfrom() fails.
int bound_socket(std::uint32_t ip, std::uint16_t port) {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    const sockaddr_in address = Endpoint{ip, port}.socket_address();
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

std::uint16_t port_of(int fd) {
    sockaddr_in address{};
    socklen_t size = sizeof address;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) return 0;
    return Endpoint::of(address).port;
}
}  // namespace

class DatagramForwarder::Out final : public ForwarderOut {
  public:
    explicit Out(DatagramForwarder& forwarder) : forwarder_(forwarder) {}
    void send_to(const Endpoint& to, std::span<const std::uint8_t> bytes) override {
        const sockaddr_in address = to.socket_address();
        // Sent from the public socket, so a remote sees the same source port for everything that
        // comes from here.
        sendto(forwarder_.public_fd_, bytes.data(), bytes.size(), 0,
               reinterpret_cast<const sockaddr*>(&address), sizeof address);
    }
    void deliver_relayed(const Endpoint& peer, std::span<const std::uint8_t> bytes) override {
        forwarder_.to_game(peer, true, bytes, steady_now_ns());
    }

  private:
    DatagramForwarder& forwarder_;
};

std::unique_ptr<DatagramForwarder> DatagramForwarder::open(std::uint16_t port, std::string& error) {
    std::unique_ptr<DatagramForwarder> forwarder(new DatagramForwarder());
    forwarder->out_ = std::make_unique<Out>(*forwarder);
    forwarder->public_fd_ = bound_socket(INADDR_ANY, port);
    // On a failure from here on, the destructor of the half-made forwarder closes what was already
    // opened.
    if (forwarder->public_fd_ < 0) {
        error = "cannot listen on UDP port " + std::to_string(port) + " (is it in use?)";
        return nullptr;
    }
    // A guest asks the LAN by broadcast from this socket too.
    const int yes = 1;
    setsockopt(forwarder->public_fd_, SOL_SOCKET, SO_BROADCAST, &yes, sizeof yes);
    forwarder->port_ = port_of(forwarder->public_fd_);
    forwarder->wake_fd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (forwarder->wake_fd_ < 0) {
        error = "cannot make an event descriptor";
        return nullptr;
    }
    return forwarder;
}

DatagramForwarder::~DatagramForwarder() {
    // Set before wake(), or the thread could wake, find nothing changed and go back to sleep. The
    // descriptors are closed only after the join, since the thread polls them.
    stopping_ = true;
    if (thread_.joinable()) {
        wake();
        thread_.join();
    }
    for (const auto& [key, stand_in] : stand_ins_) ::close(stand_in.fd);
    if (wake_fd_ >= 0) ::close(wake_fd_);
    if (public_fd_ >= 0) ::close(public_fd_);
}

// The control is kept by pointer and must outlive the thread. Call this once: assigning over a
// running std::thread ends the program.
void DatagramForwarder::start(ForwarderControl& control) {
    control_ = &control;
    thread_ = std::thread([this] { run(); });
}

void DatagramForwarder::forward_to(std::uint16_t game_port) {
    const std::lock_guard<std::mutex> lock(mutex_);
    game_port_ = game_port;
}

void DatagramForwarder::wake() {
    const std::uint64_t one = 1;
    if (wake_fd_ >= 0) [[maybe_unused]]
        const ssize_t written = write(wake_fd_, &one, sizeof one);
}

DatagramForwarder::StandIn* DatagramForwarder::stand_in_locked(const Endpoint& remote, bool relayed,
                                                               std::int64_t now_ns) {
    const auto key = std::make_pair(relayed, remote);
    const auto found = stand_ins_.find(key);
    if (found != stand_ins_.end()) {
        found->second.used_ns = now_ns;
        found->second.use = ++uses_;
        return &found->second;
    }
    std::size_t same_ip = 0;
    for (const auto& [each_key, each] : stand_ins_)
        same_ip += each.remote.endpoint.ip == remote.ip ? 1 : 0;
    if (same_ip >= most_stand_ins_per_ip) evict_locked(remote.ip);
    if (stand_ins_.size() >= most_stand_ins) evict_locked(std::nullopt);
    const int fd = bound_socket(loopback_ip, 0);
    if (fd < 0) return nullptr;
    StandIn& made = stand_ins_[key];
    made = StandIn{fd, Remote{remote, relayed}, now_ns, ++uses_};
    by_port_[port_of(fd)] = made.remote;
    wake();  // the thread polls the new socket too
    return &made;
}

std::uint16_t DatagramForwarder::stand_in_for(const Endpoint& remote, bool relayed) {
    const std::lock_guard<std::mutex> lock(mutex_);
    const StandIn* stand_in = stand_in_locked(remote, relayed, steady_now_ns());
    return stand_in ? port_of(stand_in->fd) : 0;
}

std::optional<DatagramForwarder::Remote> DatagramForwarder::remote_of(
    std::uint16_t stand_in_port) const {
    const std::lock_guard<std::mutex> lock(mutex_);
    const auto found = by_port_.find(stand_in_port);
    if (found == by_port_.end()) return std::nullopt;
    return found->second;
}

void DatagramForwarder::to_game(const Endpoint& remote, bool relayed,
                                std::span<const std::uint8_t> bytes, std::int64_t now_ns) {
    if (game_port_ == 0) return;
    const sockaddr_in game = Endpoint{loopback_ip, game_port_}.socket_address();
    if (StandIn* stand_in = stand_in_locked(remote, relayed, now_ns))
        sendto(stand_in->fd, bytes.data(), bytes.size(), 0,
               reinterpret_cast<const sockaddr*>(&game), sizeof game);
}

void DatagramForwarder::on_public(const Endpoint& from, std::span<const std::uint8_t> bytes,
                                  std::int64_t now_ns) {
    const std::optional<Endpoint> relay = control_->relay_server();
    if (is_meet_datagram(bytes) || (relay && from == *relay)) {
        control_->on_datagram(from, bytes, now_ns, *out_);
        return;
    }
    to_game(from, false, bytes, now_ns);
}

void DatagramForwarder::from_game(StandIn& stand_in, std::span<const std::uint8_t> bytes,
                                  std::int64_t now_ns) {
    stand_in.used_ns = now_ns;
    stand_in.use = ++uses_;
    if (stand_in.remote.relayed)
        control_->send_relayed(stand_in.remote.endpoint, bytes, now_ns, *out_);
    else
        out_->send_to(stand_in.remote.endpoint, bytes);
}

void DatagramForwarder::evict_locked(std::optional<std::uint32_t> ip) {
    auto oldest = stand_ins_.end();
    for (auto each = stand_ins_.begin(); each != stand_ins_.end(); ++each) {
        if (ip && each->second.remote.endpoint.ip != *ip) continue;
        if (oldest == stand_ins_.end() || each->second.use < oldest->second.use) oldest = each;
    }
    if (oldest == stand_ins_.end()) return;
    // The port must be read before the close; afterwards port_of() would give 0 and the entry in
    // by_port_ would stay.
    by_port_.erase(port_of(oldest->second.fd));
    ::close(oldest->second.fd);
    stand_ins_.erase(oldest);
}

void DatagramForwarder::sweep_locked(std::int64_t now_ns) {
    if (now_ns - swept_ns_ < sweep_interval_ns) return;
    swept_ns_ = now_ns;
    for (auto each = stand_ins_.begin(); each != stand_ins_.end();) {
        if (now_ns - each->second.used_ns < stand_in_idle_ns) {
            ++each;
            continue;
        }
        by_port_.erase(port_of(each->second.fd));
        ::close(each->second.fd);
        each = stand_ins_.erase(each);
    }
}

void DatagramForwarder::run() {
    std::array<std::uint8_t, datagram_room> buffer{};
    std::vector<pollfd> watched;
    std::vector<std::pair<bool, Endpoint>> keys;
    // A time already past, so the first poll returns at once and on_time() sets the first real
    // deadline.
    std::int64_t due_ns = 0;
    while (!stopping_) {
        watched = {{wake_fd_, POLLIN, 0}, {public_fd_, POLLIN, 0}};
        keys.clear();
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            for (const auto& [key, stand_in] : stand_ins_) {
                watched.push_back({stand_in.fd, POLLIN, 0});
                keys.push_back(key);
            }
        }
        const std::int64_t wait_ns =
            std::clamp<std::int64_t>(due_ns - steady_now_ns(), 0, sweep_interval_ns);
        // Rounded up to whole milliseconds: 1,500,000 ns waits 2 ms. Rounded down, a wait of
        // 400,000 ns would be 0 and the loop would spin until the deadline.
        poll(watched.data(), watched.size(), int((wait_ns + ns_per_ms - 1) / ns_per_ms));
        if (stopping_) break;
        const std::lock_guard<std::mutex> lock(mutex_);
        const std::int64_t now_ns = steady_now_ns();
        if (watched[0].revents & POLLIN) {
            std::uint64_t count = 0;
            // One read clears any number of wakes; left unread, the descriptor would make every
            // later poll return at once.
            [[maybe_unused]] const ssize_t got = read(wake_fd_, &count, sizeof count);
        }
        if (watched[1].revents & POLLIN) {
            for (int i = 0; i < burst; ++i) {
                sockaddr_in from{};
                socklen_t size = sizeof from;
                const ssize_t got = recvfrom(public_fd_, buffer.data(), buffer.size(), 0,
                                             reinterpret_cast<sockaddr*>(&from), &size);
                // Only a failure ends the burst, usually because nothing is left; a length of 0 is
                // an empty datagram and is passed on.
                if (got < 0) break;
                on_public(Endpoint::of(from), std::span(buffer.data(), std::size_t(got)), now_ns);
            }
        }
        for (std::size_t i = 0; i < keys.size(); ++i) {
            if (!(watched[i + 2].revents & POLLIN)) continue;
            const auto found = stand_ins_.find(keys[i]);
            if (found == stand_ins_.end()) continue;
            for (int n = 0; n < burst; ++n) {
                sockaddr_in from{};
                socklen_t size = sizeof from;
                const ssize_t got = recvfrom(found->second.fd, buffer.data(), buffer.size(), 0,
                                             reinterpret_cast<sockaddr*>(&from), &size);
                if (got < 0) break;
                // Only the game's socket speaks through a stand-in.
                if (Endpoint::of(from) != Endpoint{loopback_ip, game_port_}) continue;
                from_game(found->second, std::span(buffer.data(), std::size_t(got)), now_ns);
            }
        }
        due_ns = control_->on_time(now_ns, *out_);
        sweep_locked(now_ns);
    }
}

}  // namespace bkt::net
