#pragma once
#include <cstdint>
#include <functional>

#include "machine/host.h"
#include "machine/machine.h"

namespace bkt {

// Passes every call on to the real host and tells the first stop of the run
// (window closed, signal, ...) with the virtual time it came at: a recording
// keeps it, so that its replay stops at the same moment for the same reason.
class StopNotingHost final : public Host {
  public:
    StopNotingHost(Host& inner, std::function<void(std::int64_t time_ns, StopReason)> on_stop)
        : inner_(inner), on_stop_(std::move(on_stop)) {}

    void on_clock(Machine& machine) override {
        try {
            inner_.on_clock(machine);
        } catch (const HostStop& stop) {
            note(machine, stop);
            throw;
        }
    }
    void wait_for_key(Machine& machine) override {
        try {
            inner_.wait_for_key(machine);
        } catch (const HostStop& stop) {
            note(machine, stop);
            throw;
        }
    }
    void on_tone(const ToneEvent& event) override { inner_.on_tone(event); }
    void on_mode_change(Machine& machine) override { inner_.on_mode_change(machine); }
    void on_clock_resumed(Machine& machine, std::int64_t pause_ns) override {
        inner_.on_clock_resumed(machine, pause_ns);
    }

  private:
    void note(const Machine& machine, const HostStop& stop) {
        if (noted_) return;
        noted_ = true;
        on_stop_(machine.now_ns(), stop.reason);
    }

    Host& inner_;
    std::function<void(std::int64_t, StopReason)> on_stop_;
    bool noted_ = false;
};

}  // namespace bkt
