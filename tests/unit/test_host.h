#pragma once
// The host of unit tests that run the game on a machine of their own: nothing
// arrives, so waiting for a key stops the run, and a run that never waits is
// stopped at a virtual-time limit with a test failure, so that a rule change
// that makes a loop endless fails its test instead of hanging it.
#include <gtest/gtest.h>

#include <cstdint>
#include <iomanip>
#include <string>

#include "machine/host.h"
#include "machine/machine.h"

namespace bkt::testing {

// Far beyond what any unit test runs (they take a few virtual seconds at most),
// and about ten real seconds of a battle in a sanitizer build.
inline constexpr std::int64_t test_host_time_limit_ns = 60'000'000'000;

class TestHost final : public Host {
  public:
    explicit TestHost(std::int64_t time_limit_ns = test_host_time_limit_ns)
        : time_limit_ns_(time_limit_ns) {}

    void on_clock(Machine& machine) override {
        if (machine.now_ns() >= time_limit_ns_) {
            const ::testing::TestInfo* test =
                ::testing::UnitTest::GetInstance()->current_test_info();
            ADD_FAILURE() << (test ? std::string(test->test_suite_name()) + "." + test->name()
                                   : std::string("a test"))
                          << " ran " << std::fixed << std::setprecision(3)
                          << double(machine.now_ns()) / 1e9
                          << " virtual seconds without waiting for a key: stopped at the test "
                             "host's limit of "
                          << double(time_limit_ns_) / 1e9 << " s (an endless loop?)";
            throw HostStop{StopReason::time_limit};
        }
        machine.set_host_wake_ns(time_limit_ns_);
    }
    void wait_for_key(Machine& /*machine*/) override {
        throw HostStop{StopReason::script_exhausted};
    }

  private:
    std::int64_t time_limit_ns_;
};

}  // namespace bkt::testing
