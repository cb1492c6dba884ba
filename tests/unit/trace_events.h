#pragma once
// Reads back the trace a test wrote into a string.
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

namespace bkt::testing {

// The trace lines of `trace_text` whose event is `event`, in order.
inline std::vector<nlohmann::json> trace_events(const std::string& trace_text,
                                                const std::string& event) {
    std::vector<nlohmann::json> found;
    std::istringstream in(trace_text);
    for (std::string line; std::getline(in, line);) {
        nlohmann::json e = nlohmann::json::parse(line);
        if (e.value("event", "") == event) found.push_back(e);
    }
    return found;
}

}  // namespace bkt::testing
