#include "machine/json_writer.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "machine/real_text.h"

namespace bkt {

void append_byte_escape(std::string& text, unsigned char c) {
    switch (c) {
        case '\n':
            text += "\\n";
            return;
        case '\r':
            text += "\\r";
            return;
        case '\t':
            text += "\\t";
            return;
        default: {
            std::array<char, 8> escaped{};
            std::snprintf(escaped.data(), escaped.size(), "\\u%04x", c);
            text += escaped.data();
        }
    }
}

void JsonWriter::separate() {
    if (need_comma_) text_ += ',';
    need_comma_ = true;
}

JsonWriter& JsonWriter::begin_object() {
    separate();
    text_ += '{';
    need_comma_ = false;
    return *this;
}

JsonWriter& JsonWriter::end_object() {
    text_ += '}';
    need_comma_ = true;
    return *this;
}

JsonWriter& JsonWriter::begin_array() {
    separate();
    text_ += '[';
    need_comma_ = false;
    return *this;
}

JsonWriter& JsonWriter::end_array() {
    text_ += ']';
    need_comma_ = true;
    return *this;
}

JsonWriter& JsonWriter::key(std::string_view name) {
    value(name);
    text_ += ':';
    need_comma_ = false;
    return *this;
}

JsonWriter& JsonWriter::value(std::string_view text) {
    separate();
    text_ += '"';
    for (unsigned char c : text) {
        if (c == '"') {
            text_ += "\\\"";
        } else if (c == '\\') {
            text_ += "\\\\";
        } else if (c < 0x20 || c >= 0x80) {
            // Key texts are single bytes (code page 437); write them as code points.
            append_byte_escape(text_, c);
        } else {
            text_ += char(c);
        }
    }
    text_ += '"';
    return *this;
}

namespace {
// The shortest text that reads back as the same number; null for inf and NaN.
template <typename Real>
void append_shortest(std::string& text, Real number) {
    if (!std::isfinite(number)) {
        text += "null";
        return;
    }
    text += shortest_real_text(number);
}

// Whole numbers of up to five digits, which are nearly all a trace holds, as
// plain digits: for them the shortest form is always the plain one. Minus zero
// and everything else take the general way.
bool append_whole(std::string& text, float number) {
    if (!(number > -100000.0f && number < 100000.0f) || (number == 0 && std::signbit(number)))
        return false;
    const auto whole = std::int32_t(number);
    if (float(whole) != number) return false;
    std::array<char, 12> digits{};
    text.append(digits.data(),
                std::to_chars(digits.data(), digits.data() + digits.size(), whole).ptr);
    return true;
}
}  // namespace

JsonWriter& JsonWriter::value(float number) {
    separate();
    if (!append_whole(text_, number)) append_shortest(text_, number);
    return *this;
}

JsonWriter& JsonWriter::value(double number) {
    separate();
    append_shortest(text_, number);
    return *this;
}

JsonWriter& JsonWriter::value(std::int64_t number) {
    separate();
    std::array<char, 24> digits{};
    text_.append(digits.data(),
                 std::to_chars(digits.data(), digits.data() + digits.size(), number).ptr);
    return *this;
}

JsonWriter& JsonWriter::value(bool flag) {
    separate();
    text_ += flag ? "true" : "false";
    return *this;
}

}  // namespace bkt
