#pragma once
#include <cstdint>
#include <map>
#include <string>

namespace bkt::net {

// How often strangers may try a join code. Each address has a few tries
// free; after that each wrong code makes it wait twice as long as the one
// before, up to a minute. All addresses together share a budget of wrong
// codes that fills again at one a second, so that many addresses cannot
// guess faster either. A hello that comes too soon is not looked at.
class HelloGate {
  public:
    static constexpr int free_tries_per_address = 3;
    static constexpr std::int64_t first_wait_ns = 1'000'000'000;
    static constexpr std::int64_t longest_wait_ns = 60'000'000'000;
    // An address quiet this long starts afresh.
    static constexpr std::int64_t forget_after_ns = 600'000'000'000;
    static constexpr std::size_t most_addresses = 4096;
    static constexpr int overall_budget = 30;
    static constexpr std::int64_t overall_refill_ns = 1'000'000'000;

    // Whether a hello from `address` may be looked at now.
    bool may_try(const std::string& address, std::int64_t now_ns);
    void note_wrong_code(const std::string& address, std::int64_t now_ns);

  private:
    struct Tries {
        int wrong = 0;
        std::int64_t next_try_ns = 0;
        std::int64_t last_ns = 0;
    };
    void refill(std::int64_t now_ns);
    void make_room(std::int64_t now_ns);

    std::map<std::string, Tries> by_address_;
    int overall_left_ = overall_budget;
    std::int64_t refilled_ns_ = -1;
};

}  // namespace bkt::net
