#pragma once
#include <cstdint>
#include <deque>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "net/link.h"

namespace bkt::net {

// A match's links inside one process, for tests that need no sockets: one
// host end and guest ends joined to it, every message encoded and decoded as
// on the wire. Unreliable messages may be lost or come in another order, from
// a seeded generator, so that a test is the same every run.
class LoopbackNetwork {
  public:
    struct Faults {
        double unreliable_loss = 0.0;       // share of unreliable messages lost
        double unreliable_reordered = 0.0;  // share that overtake the one before
        std::uint32_t seed = 1;
    };

    LoopbackNetwork();
    explicit LoopbackNetwork(Faults faults);
    ~LoopbackNetwork();

    // The end that listens; made once.
    std::unique_ptr<Link> host_end();
    // A guest end joined to the host, which sees it connect from `address`.
    std::unique_ptr<Link> join(const std::string& address);
    // The link to guest `peer` (1 on, in the order of joining) dies: both
    // ends see it disconnect.
    void cut(int peer);

    struct State;

  private:
    std::shared_ptr<State> state_;
};

}  // namespace bkt::net
