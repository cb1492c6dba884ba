#pragma once
#include <cstdint>
#include <functional>
#include <ostream>
#include <string_view>

#include "machine/json_writer.h"

namespace bkt {

// The run's trace: one JSON object per line, each with "event" and "t" (virtual
// seconds). A trace without a stream is off and costs nothing.
class Trace {
  public:
    Trace() = default;
    explicit Trace(std::ostream* out) : out_(out) {}

    bool enabled() const { return out_ != nullptr; }

    // Writes {"event": name, "t": seconds, ...fields}. `add_fields` adds the
    // remaining fields to the open object.
    void write(std::string_view event, std::int64_t now_ns,
               const std::function<void(JsonWriter&)>& add_fields = {});
    void flush();

  private:
    std::ostream* out_ = nullptr;
    JsonWriter line_;
};

}  // namespace bkt
