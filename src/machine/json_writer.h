#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace bkt {

// Appends byte `c` as a JSON string escape: \n, \r, \t, or \u00XX for any
// other (a control byte, or a byte of code page 437 written as its code point).
void append_byte_escape(std::string& text, unsigned char c);

// A small streaming JSON writer for trace lines. Commas are placed automatically.
class JsonWriter {
  public:
    JsonWriter& begin_object();
    JsonWriter& end_object();
    JsonWriter& begin_array();
    JsonWriter& end_array();
    JsonWriter& key(std::string_view name);
    JsonWriter& value(std::string_view text);
    JsonWriter& value(const char* text) { return value(std::string_view(text)); }
    JsonWriter& value(float number);  // shortest form that reads back as the same float
    JsonWriter& value(double number);
    JsonWriter& value(std::int64_t number);
    JsonWriter& value(int number) { return value(std::int64_t(number)); }
    JsonWriter& value(bool flag);

    template <typename T>
    JsonWriter& field(std::string_view name, const T& v) {
        key(name);
        return value(v);
    }

    JsonWriter& end_line() {
        text_ += '\n';
        return *this;
    }

    const std::string& text() const { return text_; }
    void clear() {
        text_.clear();
        need_comma_ = false;
    }

  private:
    void separate();
    std::string text_;
    bool need_comma_ = false;
};

}  // namespace bkt
