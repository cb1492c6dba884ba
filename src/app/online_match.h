#pragma once
#include <cstdint>
#include <memory>
#include <ostream>

#include "app/command_line.h"
#include "game/game.h"
#include "machine/host.h"

namespace bkt {

// Exit codes of online play, beyond the program's own.
namespace online_exit {
inline constexpr int host_left = 10;      // a guest: the host left or could no longer be heard
inline constexpr int out_of_step = 11;    // the machines' games differed
inline constexpr int refused = 12;        // the host did not let this machine join
inline constexpr int no_connection = 13;  // no host answered, or the port could not be opened
}  // namespace online_exit

// This machine's part in a match of several machines (--host, --join): the
// session, the lockstep host and what makes the game run alike everywhere (the
// host's seed and settings text).
class OnlineMatch {
  public:
    // Opens the match: listens (the host) or connects and says hello. Nothing,
    // with the message said on stderr and `exit_code` set, when it cannot.
    // `own_end_ns`: when this machine's run would end by itself.
    static std::unique_ptr<OnlineMatch> open(const Options& options, std::int64_t own_end_ns,
                                             int& exit_code);
    ~OnlineMatch();

    // Waits until every machine is in and the match starts; `window` (the
    // window's host, null headless) shows a waiting screen meanwhile. False,
    // with the message said and `exit_code` set, when it does not start.
    bool gather(Host* window, int& exit_code);

    // The stream for the trace: it passes the lines on to `file` (may be null)
    // and compares the machines' games at every world update and stage.
    std::ostream* trace_stream(std::ostream* file);
    // Gives the game the match's seed and settings; only the host's store
    // touches its settings file.
    void prepare(Game& game);
    // The host for the machine: the match's key stream, this machine's keys
    // from `script` and, in the window, from the player (`window` is the
    // window's host; null headless).
    Host& host(ScheduledInput& script, Host* window);
    // After the run: the exit code (the run's own, or why the match ended), said
    // on stderr.
    int end(int code);

    struct Parts;

  private:
    explicit OnlineMatch(std::unique_ptr<Parts> parts);
    std::unique_ptr<Parts> parts_;
};

}  // namespace bkt
