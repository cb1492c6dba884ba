// The online-play message decoder on any bytes: it never crashes, reads only
// within the bytes it is given, and what it accepts is exactly what encoding
// the message gives back (one form for each message). Accepted keys and
// horizons then go through the key merge, as a host would take them. The same
// bytes are also read as a page's note (what browser pages tell each other
// beside the match): a note read names no machine beyond a match's, and
// reads back the same from the text the page would write for it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "net/key_merge.h"
#include "net/net_messages.h"
#include "net/page_note.h"

namespace {
void require(bool condition) {
    if (!condition) std::abort();
}

void check_page_note(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::optional<bkt::net::PageNote> note = bkt::net::read_page_note(text);
    if (!note) return;
    require(size <= bkt::net::max_page_note_bytes);
    require(note->machine >= 0 && note->machine <= bkt::net::max_machines);
    const std::string again = bkt::net::page_note_text(*note);
    require(again.size() <= bkt::net::max_page_note_bytes);
    require(bkt::net::read_page_note(again) == note);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    check_page_note(data, size);
    const std::span<const std::uint8_t> bytes(data, size);
    const std::optional<bkt::net::Message> message = bkt::net::decode(bytes);
    if (!message) return 0;
    const std::vector<std::uint8_t> again = bkt::net::encode(*message);
    require(again.size() == size && std::equal(again.begin(), again.end(), data));

    bkt::net::KeyMerge merge(bkt::net::max_machines);
    if (const auto* keys = std::get_if<bkt::net::Keys>(&*message)) {
        for (std::size_t i = 0; i < keys->keys.size(); ++i)
            merge.add_key(keys->machine, std::uint32_t(i), keys->keys[i]);
    } else if (const auto* horizons = std::get_if<bkt::net::Horizons>(&*message)) {
        for (const bkt::net::Horizon& horizon : horizons->entries) merge.add_horizon(horizon);
    }
    const std::int64_t lowest = merge.lowest_horizon();
    for (const std::string& key : merge.take_due(lowest)) require(!key.empty());
    return 0;
}
