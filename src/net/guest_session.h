#pragma once
#include <memory>

#include "net/match_session.h"

namespace bkt::net {

// A guest's side of a match: it says hello, waits to be let in and for the
// start, then sends its keys, horizons and state hashes to the host and
// takes the match's keys from it. A watcher, or a machine let in while the
// match runs, first takes the match so far and then follows it. It trusts the host for the match,
// but nothing that comes from it is printed or kept unchecked.
class GuestSession final : public MatchSession {
  public:
    GuestSession(const Hello& hello, std::unique_ptr<Link> link);

    bool is_host() const override { return false; }
    bool gather(const std::function<void(int in, int wanted)>& on_lobby,
                const std::function<bool()>& stop_requested, std::string& error) override;
    void send_horizon(std::int64_t horizon_ns, Delivery delivery, std::int64_t end_ns) override;
    void note_checkpoint(std::uint32_t index, std::int64_t time_ns, std::uint64_t hash) override;
    void leave() override;
    bool playing() const override { return !late_ || back_; }
    bool watching() const override { return setup_.my_machine < 0; }
    void caught_up() override;

  private:
    void on_event(const LinkEvent& event) override;
    void on_message(const Message& message);
    void send_keys(const Keys& keys, int except_peer) override;
    void send_again(const Keys& keys, int except_peer) override;
    bool knows_the_rest() const;

    std::function<void(int in, int wanted)> lobby_;
    bool host_said_goodbye_ = false;
    std::int64_t hash_sent_ns_ = 0;
    bool welcomed_ = false;
    // Let in while the match runs (or to watch): the match so far comes
    // after the start, and the machine plays only once it is back.
    bool late_ = false;
    bool back_ = false;
    bool asked_back_ = false;
    std::uint32_t backs_seen_ = 0;
};

}  // namespace bkt::net
