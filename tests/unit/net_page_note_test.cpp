#include <gtest/gtest.h>

#include <string>

#include "net/net_messages.h"
#include "net/page_note.h"

namespace bkt::net {
namespace {

TEST(PageNote, TheNotesThePagesWriteAreRead) {
    // As page_online.js writes them (JSON.stringify), and with blanks and the
    // fields the other way round, which JSON allows.
    const struct {
        const char* text;
        PageNote note;
    } cases[] = {
        {R"({"hidden":true})", {true, 0}},
        {R"({"hidden":false})", {false, 0}},
        {R"({"hidden":true,"machine":1})", {true, 1}},
        {R"({"hidden":false,"machine":4})", {false, 4}},
        {" { \"machine\" : 3 ,\n\"hidden\" : true } ", {true, 3}},
    };
    for (const auto& c : cases) {
        const std::optional<PageNote> note = read_page_note(c.text);
        ASSERT_TRUE(note) << c.text;
        EXPECT_EQ(*note, c.note) << c.text;
        EXPECT_EQ(read_page_note(page_note_text(*note)), note) << c.text;
    }
}

TEST(PageNote, AnythingElseIsNoNote) {
    const std::string too_long = R"({"hidden":true,"machine":2})" + std::string(40, ' ');
    ASSERT_GT(too_long.size(), max_page_note_bytes);
    const char* const refused[] = {
        R"({"hidden":true,"machine":1e21})",  // a false machine, written as a huge number
        R"({"hidden":true,"machine":1e0})",   // one, but not written plainly
        R"({"hidden":true,"machine":2.0})",
        R"({"hidden":true,"machine":02})",
        R"({"hidden":true,"machine":-1})",
        R"({"hidden":true,"machine":0})",
        R"({"hidden":true,"machine":5})",  // more than a match has
        R"({"hidden":true,"machine":"2"})",
        R"({"hidden":true,"machine":null})",
        R"({"hidden":"yes"})",
        R"({"hidden":1})",
        R"({"hidden":null})",
        R"({"machine":2})",                       // whether it is hidden is the note
        R"({"hidden":true,"text":"<b>hi</b>"})",  // no field but these two
        R"({"hidden":true,"hidden":false})",      // nor one twice
        R"({"hid\u0064en":true})",
        R"({"hidden":true,})",
        R"({"hidden":true} {})",
        R"({"hidden":true)",
        R"({"hidden":truex})",
        R"([true])",
        "null",
        "",
        "{}",
        too_long.c_str(),
    };
    for (const char* text : refused) EXPECT_FALSE(read_page_note(text)) << text;
}

TEST(PageNote, TheLongestNoteFits) {
    EXPECT_LE(page_note_text({false, max_machines}).size(), max_page_note_bytes);
}

}  // namespace
}  // namespace bkt::net
