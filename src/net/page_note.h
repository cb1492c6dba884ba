#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace bkt::net {

// What one browser page tells the others beside the match's own messages,
// on the data channel "page": whether its tab is hidden (which pauses the
// match). The text is a JSON object: {"hidden":true} from a guest, which
// speaks for itself; {"hidden":true,"machine":2} from the host, which says
// whose tab it is (its own, or a guest's that it passes on). Machines are
// numbered as the players see them, from 1 (the host) on.
struct PageNote {
    bool hidden = false;
    int machine = 0;  // 0: none named
    bool operator==(const PageNote&) const = default;
};

// A note longer than this is no note: the page drops the peer that sent it.
inline constexpr std::size_t max_page_note_bytes = 64;

// Nothing when `text` is not exactly such an object: no other field, no
// field twice, "hidden" true or false, "machine" a whole number from 1 to
// max_machines written plainly (no sign, fraction, exponent or leading zero).
std::optional<PageNote> read_page_note(std::string_view text);
// The note as the page writes it.
std::string page_note_text(const PageNote& note);

}  // namespace bkt::net
