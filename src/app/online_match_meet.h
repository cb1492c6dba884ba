#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/command_line.h"
#include "net/link.h"
#include "net/match_session.h"
#include "net/meet/endpoint.h"

namespace bkt {

// The meeting point a run uses: --meet, else BKT_MEET, else BKTMeet.txt
// beside the settings file; nothing when none is set. An error text when one
// is set but is no good URL, or its host cannot be found.
struct MeetPoint {
    std::string url;
    net::Endpoint endpoint;
};
std::optional<MeetPoint> find_meet_point(const Options& options, std::string& error);

using Say = std::function<void(const std::string&)>;

// The host's link through its own public socket: registered with the
// meeting point when there is one (plan.code changes when another host had
// it), answering the LAN's question for its code either way. `registered`
// says whether the meeting point took the room.
std::unique_ptr<net::Link> open_host_link(const Options& options, net::HostPlan& plan,
                                          const std::optional<MeetPoint>& meet, bool& registered,
                                          const Say& say, std::string& error);

// Finds the match of options.join_code through the meeting point and the
// LAN at once, and connects to it: directly, or through the relay when the
// direct way does not answer within a second. --verbose says which.
std::unique_ptr<net::Link> join_by_code(const Options& options,
                                        const std::optional<MeetPoint>& meet, const Say& say,
                                        std::string& error);

}  // namespace bkt
