#include "computer/computer_key_input.h"

#include <algorithm>

#include "machine/machine.h"

namespace bkt {

namespace {
// While the players are in a battle, the host looks at least this often.
constexpr std::int64_t live_look_interval_ns = 10'000'000;

std::optional<std::int64_t> earlier(std::optional<std::int64_t> a, std::int64_t b) {
    return a ? std::min(*a, b) : b;
}
}  // namespace

void ComputerKeyInput::type(std::string_view key, std::int64_t time_ns) {
    typed_.push_back({time_ns, std::string(key)});
    looked_at_ns_ = std::max(looked_at_ns_, time_ns);
}

void ComputerKeyInput::set_live(bool live) {
    live_ = live;
    if (!live) typed_.clear();
}

void ComputerKeyInput::deliver_due(Machine& machine) {
    if (others_) others_->deliver_due(machine);
    while (!typed_.empty() && typed_.front().time_ns <= machine.now_ns()) {
        // A full buffer drops the key, as it would a person's.
        machine.key_buffer().push(typed_.front().key);
        typed_.pop_front();
    }
    looked_at_ns_ = std::max(looked_at_ns_, machine.now_ns());
}

std::optional<std::int64_t> ComputerKeyInput::next_time_ns() const {
    std::optional<std::int64_t> next = others_ ? others_->next_time_ns() : std::nullopt;
    if (!typed_.empty()) next = earlier(next, typed_.front().time_ns);
    if (live_) next = earlier(next, looked_at_ns_ + live_look_interval_ns);
    return next;
}

}  // namespace bkt
