/*
 * Carries encoded messages between one host end and numbered guest ends through queues in memory.
 * The ends share one State, so they go on working after the LoopbackNetwork that made them is
 * gone. A send encodes the message into the other side's queue, where it waits until that side's
 * service() decodes it and hands it to the callback. Joining, closing and cutting push their
 * events straight into the same queues, past the faults. State has no lock, so the ends must not
 * be used from several threads at once.
 */
#include "net/loopback_link.h"

#include <map>

namespace bkt::net {

struct LoopbackNetwork::State {
    struct Datagram {
        LinkEvent::Kind kind;
        std::vector<std::uint8_t> bytes;
    };
    // What waits for each end: 0 is the host's, by the guest's peer number;
    // a guest's own inbox is keyed by its peer number too.
    std::map<int, std::deque<std::pair<int, Datagram>>> to_host;
    std::map<int, std::deque<Datagram>> to_guest;
    // Looked up with [], so a peer number that never joined reads as closed.
    std::map<int, bool> open;
    std::map<int, std::string> address_of;
    int next_peer = 1;
    Faults faults;
    std::mt19937 random;
    std::uint64_t sent = 0;

    // The test against 0 comes first, so a network without loss draws nothing here. Both
    // directions share one generator, so changing the order of sends changes which messages are
    // lost. With a share of 0.25, a draw of 0.1 loses the message and 0.25 keeps it.
    bool lose() {
        return faults.unreliable_loss > 0 &&
               std::uniform_real_distribution<double>(0, 1)(random) < faults.unreliable_loss;
    }
    bool reorder() {
        return faults.unreliable_reordered > 0 &&
               std::uniform_real_distribution<double>(0, 1)(random) < faults.unreliable_reordered;
    }
    template <typename Queue, typename Item>
    void put(Queue& queue, Item item, Delivery delivery) {
        if (delivery == Delivery::unreliable && lose()) return;
        // An overtaking message goes in just before the last one waiting: C put into A, B gives A,
        // C, B. An empty queue has no last one, and end() - 1 would not be valid.
        if (delivery == Delivery::unreliable && !queue.empty() && reorder())
            queue.insert(queue.end() - 1, std::move(item));
        else
            queue.push_back(std::move(item));
    }
};

namespace {

using State = LoopbackNetwork::State;

LinkEvent event_of(int peer, const State::Datagram& datagram) {
    LinkEvent event;
    event.kind = datagram.kind;
    event.peer = peer;
    if (datagram.kind == LinkEvent::Kind::message) {
        event.message = decode(datagram.bytes);
        event.bytes = datagram.bytes.size();
    }
    return event;
}

class HostEnd final : public Link {
  public:
    explicit HostEnd(std::shared_ptr<State> state) : state_(std::move(state)) {}
    std::uint16_t port() const override { return 0; }
    void send(int peer, const Message& message, Delivery delivery) override {
        if (!state_->open[peer]) return;
        std::vector<std::uint8_t> bytes = encode(message);
        // Counted before the faults apply, so a lost message still counts as sent.
        sent_ += bytes.size();
        state_->put(state_->to_guest[peer],
                    State::Datagram{LinkEvent::Kind::message, std::move(bytes)}, delivery);
    }
    // Does not wait: it empties the queues in order of peer number and returns, so a caller that
    // loops on it gets no pause.
    void service(int /*timeout_ms*/,
                 const std::function<void(const LinkEvent&)>& on_event) override {
        for (auto& [peer, queue] : state_->to_host) {
            while (!queue.empty()) {
                // Taken off the queue before the callback runs, so the callback may send or close;
                // what it adds to this queue is handed over in the same call.
                auto [from, datagram] = std::move(queue.front());
                queue.pop_front();
                LinkEvent event = event_of(from, datagram);
                if (event.kind == LinkEvent::Kind::connected)
                    event.address = state_->address_of[from];
                received_ += datagram.bytes.size();
                on_event(event);
            }
        }
    }
    void flush() override {}
    void disconnect(int peer) override { close_peer(peer); }
    void drop(int peer) override { close_peer(peer, false); }
    void close(int /*timeout_ms*/) override {
        for (auto& [peer, open] : state_->open)
            if (open) close_peer(peer);
    }
    std::uint64_t bytes_sent() const override { return sent_; }
    std::uint64_t bytes_received() const override { return received_; }

  private:
    // Does nothing for a closed peer, so neither side hears of an ending twice. Messages already
    // queued stay ahead of the event and still arrive.
    void close_peer(int peer, bool tell_host = true) {
        if (!state_->open[peer]) return;
        state_->open[peer] = false;
        state_->to_guest[peer].push_back({LinkEvent::Kind::disconnected, {}});
        if (tell_host) state_->to_host[peer].push_back({peer, {LinkEvent::Kind::disconnected, {}}});
    }
    std::shared_ptr<State> state_;
    std::uint64_t sent_ = 0;
    std::uint64_t received_ = 0;
};

class GuestEnd final : public Link {
  public:
    GuestEnd(std::shared_ptr<State> state, int peer) : state_(std::move(state)), peer_(peer) {}
    std::uint16_t port() const override { return 0; }
    void send(int /*peer*/, const Message& message, Delivery delivery) override {
        if (!state_->open[peer_]) return;
        std::vector<std::uint8_t> bytes = encode(message);
        sent_ += bytes.size();
        state_->put(
            state_->to_host[peer_],
            std::make_pair(peer_, State::Datagram{LinkEvent::Kind::message, std::move(bytes)}),
            delivery);
    }
    void service(int /*timeout_ms*/,
                 const std::function<void(const LinkEvent&)>& on_event) override {
        auto& queue = state_->to_guest[peer_];
        while (!queue.empty()) {
            State::Datagram datagram = std::move(queue.front());
            queue.pop_front();
            received_ += datagram.bytes.size();
            // The host is peer 0 to every guest.
            on_event(event_of(0, datagram));
        }
    }
    void flush() override {}
    void disconnect(int /*peer*/) override { close(0); }
    // Only the host is told; the guest that closes gets no event of its own.
    void close(int /*timeout_ms*/) override {
        if (!state_->open[peer_]) return;
        state_->open[peer_] = false;
        state_->to_host[peer_].push_back({peer_, {LinkEvent::Kind::disconnected, {}}});
    }
    std::uint64_t bytes_sent() const override { return sent_; }
    std::uint64_t bytes_received() const override { return received_; }

  private:
    std::shared_ptr<State> state_;
    int peer_;
    std::uint64_t sent_ = 0;
    std::uint64_t received_ = 0;
};

}  // namespace

LoopbackNetwork::LoopbackNetwork() : LoopbackNetwork(Faults{}) {}

LoopbackNetwork::LoopbackNetwork(Faults faults) : state_(std::make_shared<State>()) {
    state_->faults = faults;
    state_->random.seed(faults.seed);
}
LoopbackNetwork::~LoopbackNetwork() = default;

std::unique_ptr<Link> LoopbackNetwork::host_end() {
    return std::make_unique<HostEnd>(state_);
}

std::unique_ptr<Link> LoopbackNetwork::join(const std::string& address) {
    const int peer = state_->next_peer++;
    state_->open[peer] = true;
    state_->address_of[peer] = address;
    // Pushed directly and not through put(), so the connection cannot be lost. The guest gets no
    // such event.
    state_->to_host[peer].push_back({peer, {LinkEvent::Kind::connected, {}}});
    return std::make_unique<GuestEnd>(state_, peer);
}

void LoopbackNetwork::cut(int peer) {
    if (!state_->open[peer]) return;
    state_->open[peer] = false;
    state_->to_guest[peer].push_back({LinkEvent::Kind::disconnected, {}});
    state_->to_host[peer].push_back({peer, {LinkEvent::Kind::disconnected, {}}});
}

}  // namespace bkt::net
