#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "net/net_messages.h"

namespace bkt::net {

// What the host says of the machines it turned away: the first of each
// reason in a quiet spell at once, the rest counted and said in one line a
// minute, so that a stranger's thousands of tries never fill the terminal.
class RefusalNotices {
  public:
    static constexpr std::int64_t summary_interval_ns = 60'000'000'000;

    explicit RefusalNotices(std::function<void(const std::string&)> say) : say_(std::move(say)) {}
    void set_say(std::function<void(const std::string&)> say) { say_ = std::move(say); }

    void refused(Refusal reason, std::int64_t now_ns);
    // Says the summary once its minute is over.
    void tick(std::int64_t now_ns);

  private:
    static constexpr std::size_t reasons = std::size_t(Refusal::too_many_watchers) + 1;
    std::function<void(const std::string&)> say_;
    std::array<std::uint64_t, reasons> counted_{};
    std::array<bool, reasons> said_{};
    std::uint64_t total_ = 0;
    std::int64_t spell_start_ns_ = 0;
    bool in_spell_ = false;
};

}  // namespace bkt::net
