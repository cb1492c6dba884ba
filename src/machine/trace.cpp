#include "machine/trace.h"

#include "machine/cost_model.h"

namespace bkt {

void Trace::write(std::string_view event, std::int64_t now_ns,
                  const std::function<void(JsonWriter&)>& add_fields) {
    if (!out_) return;
    line_.clear();
    line_.begin_object();
    line_.field("event", event);
    line_.field("t", double(now_ns) / double(cost::ns_per_second));
    if (add_fields) add_fields(line_);
    line_.end_object();
    *out_ << line_.text() << '\n';
}

void Trace::flush() {
    if (out_) out_->flush();
}

}  // namespace bkt
