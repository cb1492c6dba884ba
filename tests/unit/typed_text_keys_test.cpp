// Typed text from the window system or the page becomes code-page-437 key texts.
#include <gtest/gtest.h>

#include "platform/typed_text_keys.h"

namespace bkt {
namespace {

using Keys = std::vector<std::string>;

// Each case compares the whole list that keys_from_typed_text returns, so a character dropped,
// split or out of order fails it. The expected texts are single code-page-437 bytes: c3 a9 becomes
// the one byte 82.
TEST(TypedTextKeys, ShapesTypedTextIntoKeyTexts) {
    struct Case {
        const char* what;
        std::string utf8;
        Keys keys;
    };
    // A hex escape takes in every hex digit that follows it, so in a new case the character right
    // after one must not be 0-9 or a-f. In "\xc3z" the lead byte calls for one continuation byte;
    // z is none, so c3 is dropped and z is read afresh.
    const Case cases[] = {
        {"a letter", "q", {"q"}},
        {"Caps Lock or Shift: the system sends the capital", "Q", {"Q"}},
        {"space", " ", {" "}},
        {"digits and signs", "1+-", {"1", "+", "-"}},
        {"several characters in one event", "ab", {"a", "b"}},
        {"a two-byte character of code page 437", "\xc3\xa9", {"\x82"}},  // e acute
        {"pound sign", "\xc2\xa3", {"\x9c"}},
        {"three-byte character of code page 437", "\xe2\x96\x91", {"\xb0"}},  // light shade
        {"no code-page-437 form: dropped", "\xe2\x82\xac", {}},               // euro sign
        {"four-byte character: dropped", "\xf0\x9f\x98\x80", {}},
        {"control characters: dropped", "\x1b\t\r\x7f", {}},
        {"a cut-off sequence is dropped", "\xc3", {}},
        {"a stray continuation byte is dropped, the rest kept", "\xa9z", {"z"}},
        {"a broken sequence does not eat the next character", "\xc3z", {"z"}},
        {"mixed", "a\xc3\xbc\xe2\x82\xac!", {"a", "\x81", "!"}},  // a, u umlaut, euro, !
    };
    for (const Case& c : cases) EXPECT_EQ(keys_from_typed_text(c.utf8), c.keys) << c.what;
}

}  // namespace
}  // namespace bkt
