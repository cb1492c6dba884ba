/*
 * Turns text into a form a terminal can show. One pass copies printable ASCII, copies each valid
 * multi-byte character whole, and writes any other byte as an escape. The sequence check returns a
 * length for the pass to skip, or 0 to have one byte escaped.
 */
#include "machine/printable_text.h"

#include <cstdint>

#include "machine/json_writer.h"

namespace bkt {

namespace {

// The length of the valid UTF-8 sequence of a printable character starting at
// `pos`, or 0 when the byte there starts none (a stray byte, an overlong or
// surrogate form, a C1 control).
std::size_t printable_sequence_length(std::string_view text, std::size_t pos) {
    const auto lead = std::uint8_t(text[pos]);
    std::size_t length = 0;
    std::uint32_t code_point = 0;
    // 0xc0 and 0xc1 could only start overlong forms, and leads above 0xf4 only values past
    // 0x10ffff.
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
        code_point = lead & 0x1fu;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        code_point = lead & 0x0fu;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        code_point = lead & 0x07u;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text counts as stray bytes.
    if (pos + length > text.size()) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = std::uint8_t(text[pos + i]);
        if ((next & 0xc0) != 0x80) return 0;
        code_point = (code_point << 6) | (next & 0x3fu);
    }
    // Indexed by length: e0 80 af decodes to 0x2f, below 0x800, and is refused as overlong.
    constexpr std::uint32_t smallest_of_length[] = {0, 0, 0x80, 0x800, 0x10000};
    const bool valid = code_point >= smallest_of_length[length] && code_point <= 0x10ffff &&
                       !(code_point >= 0xd800 && code_point <= 0xdfff);
    const bool c1_control = code_point <= 0x9f;
    return valid && !c1_control ? length : 0;
}

}  // namespace

std::string printable_text(std::string_view text) {
    std::string printable;
    printable.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        const auto byte = std::uint8_t(text[pos]);
        if (byte >= 0x20 && byte < 0x7f) {
            printable += char(byte);
            ++pos;
            continue;
        }
        const std::size_t length = byte >= 0x80 ? printable_sequence_length(text, pos) : 0;
        if (length == 0) {
            append_byte_escape(printable, byte);
            // Only one byte is consumed, so a valid character right after a stray byte is still
            // recognised.
            ++pos;
            continue;
        }
        printable.append(text.substr(pos, length));
        pos += length;
    }
    return printable;
}

}  // namespace bkt
