// Text echoed from files is made safe for a terminal: control bytes and
// invalid UTF-8 are escaped as the trace's JSON strings escape them, valid
// UTF-8 stays.
#include "machine/printable_text.h"

#include <gtest/gtest.h>

#include <string>

#include "machine/json_writer.h"

namespace bkt {
namespace {

struct Case {
    std::string text;
    std::string printable;
};

TEST(PrintableText, EscapesControlBytesAndInvalidUtf8Only) {
    const Case cases[] = {
        {"plain 'text' \"quoted\" \\ #", "plain 'text' \"quoted\" \\ #"},
        {"\x1b]0;title\a\x1b[2J", "\\u001b]0;title\\u0007\\u001b[2J"},
        {"a\nb\rc\td", "a\\nb\\rc\\td"},
        {std::string("nul\0", 4), "nul\\u0000"},
        {"del\x7f", "del\\u007f"},
        {"caf\xc3\xa9 \xe2\x96\x92 \xf0\x9f\x8e\xae", "caf\xc3\xa9 \xe2\x96\x92 \xf0\x9f\x8e\xae"},
        {"\xc2\x9b"
         "2J",
         "\\u00c2\\u009b2J"},  // C1 control (CSI) as UTF-8
        {"\x9b"
         "2J",
         "\\u009b2J"},                                         // a stray continuation byte
        {"\xc3", "\\u00c3"},                                   // cut short
        {"\xc0\xaf", "\\u00c0\\u00af"},                        // overlong '/'
        {"\xed\xa0\x80", "\\u00ed\\u00a0\\u0080"},             // a surrogate
        {"\xf4\x90\x80\x80", "\\u00f4\\u0090\\u0080\\u0080"},  // beyond U+10FFFF
        {"\xff\xfe", "\\u00ff\\u00fe"},
    };
    for (const Case& c : cases) EXPECT_EQ(printable_text(c.text), c.printable) << c.printable;
}

TEST(PrintableText, EscapesAsTheTraceDoes) {
    JsonWriter json;
    json.value(std::string_view("\x1b[2J\n\x01"));
    EXPECT_EQ(json.text(), "\"" + printable_text("\x1b[2J\n\x01") + "\"");
}

}  // namespace
}  // namespace bkt
