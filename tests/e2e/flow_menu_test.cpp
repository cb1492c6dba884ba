// The match set-up menu, driven through the real binary.
#include <gtest/gtest.h>

#include "flow_support.h"
#include "harness.h"

namespace bkt::e2e {
namespace {

using flow::cells_at;
using flow::row_text;

// Up to the menu with sound off; `keys` follow, then a short time limit.
RunResult menu_run(const std::string& keys, const char* max_time = "4") {
    // "at 1s" is a fixed moment of the run, so `keys` start at the same time in each test. The
    // menu does not end by itself; `max_time` stops the run and must come after the last dump in
    // `keys`.
    return run_headless(flow::run_with("150\r\n", "\"n\" enter wait 500ms enter at 1s " + keys,
                                       {"--max-time", max_time}));
}

// Column 12, counted from 1, is where the mark stands: eleven blanks come before it in the menu's
// rows.
std::string mark_at(const std::vector<std::string>& dump, int row) {
    return cells_at(dump, row, 12, 1);
}

// Nine blanks and "Kills To Win:" fill columns 1 to 22 and the sign blank is column 23, so the
// digits start at 24.
std::string kills_shown(const std::vector<std::string>& dump) {
    return flow::trimmed(cells_at(dump, 17, 24, 17));  // after the sign blank
}

TEST(FlowMenuE2e, ShowsItsTextsInTheirRows) {
    const RunResult run = menu_run("wait 100ms text menu.txt", "2");
    const auto dump = dump_lines(run, "menu.txt");
    // The checks below index the rows by number, so the dump must have its full 25 first.
    ASSERT_EQ(dump.size(), 25u);
    const std::pair<int, std::string> rows[] = {
        {1, ""},
        {2, "         BOUNDARIUM KELVOR"},
        {3, "               TIVASH"},
        {7, "           \u25ba  1P vs 2P"},
        {9, "              1P vs 2P + 3P"},
        {11, "              1P + 2P vs 3P + 4P"},
        {13, "              1P vs 2P + 3P + 4P"},
        {17, "         Kills To Win: 1"},
        {18, ""},
        {19, flow::dump_character(17) + "/\u25ba to change # of kills to win"},
        {22, "           Push ENTER to Play"},
    };
    for (const auto& [row, text] : rows) EXPECT_EQ(row_text(dump, row), text) << "row " << row;
}

// The mark starts on row 7. Up wraps it to row 13, down wraps it back to 7, and two more downs
// pass 9 and reach 11.
TEST(FlowMenuE2e, TheMarkMovesAndWraps) {
    const RunResult run = menu_run(
        "up wait 100ms text up.txt down wait 100ms text back.txt down down wait 100ms text "
        "two.txt");
    const std::tuple<const char*, int> marks[] = {{"up.txt", 13}, {"back.txt", 7}, {"two.txt", 11}};
    for (const auto& [file, row] : marks) {
        SCOPED_TRACE(file);
        const auto dump = dump_lines(run, file);
        // Looks at all four rows, so a mark left behind on the old row fails too.
        for (int r : {7, 9, 11, 13}) EXPECT_EQ(mark_at(dump, r), r == row ? "\u25ba" : " ") << r;
    }
}

// The kills shown in dumps taken every 0.1 ms after a key, with repeats dropped.
std::vector<std::string> kills_over_time(const std::string& before, const std::string& key) {
    // The 60 dumps cover about 6 ms after the key. The step between them must stay shorter than
    // one pass of the menu, or a value shown for a single pass could be missed.
    std::string script = before + " wait 200ms " + key;
    constexpr int dumps = 60;
    for (int i = 0; i < dumps; ++i) script += " wait 0.1ms text k" + std::to_string(i) + ".txt";
    const RunResult run = menu_run(script, "3");
    std::vector<std::string> shown;
    for (int i = 0; i < dumps; ++i) {
        const std::string kills = kills_shown(dump_lines(run, "k" + std::to_string(i) + ".txt"));
        // Drops only neighbouring repeats, so a value that came back later would be listed again.
        if (shown.empty() || shown.back() != kills) shown.push_back(kills);
    }
    return shown;
}

TEST(FlowMenuE2e, KillsWrapThroughZeroAndOneHundredShownForOnePass) {
    // The pass after the key shows 0 or 100; the wrap follows in that pass, so
    // the next one shows 99 or 1.
    EXPECT_EQ(kills_over_time("", "left"), (std::vector<std::string>{"1", "0", "99"}));
    // The "left" beforehand takes the count from 1 to 99, so that "right" goes through 100 to 1.
    EXPECT_EQ(kills_over_time("left", "right"), (std::vector<std::string>{"99", "100", "1"}));
    // A step that does not wrap shows no value in between.
    EXPECT_EQ(kills_over_time("", "right"), (std::vector<std::string>{"1", "2"}));
}

// Up wraps the mark to the fourth choice, which the first world update must report as match mode
// 4. The first enter leaves the menu and the second sets the battle going.
TEST(FlowMenuE2e, EnterStartsTheBattleWithTheChoiceUnderTheMark) {
    const RunResult run =
        menu_run("up wait 100ms left wait 100ms enter wait 200ms enter wait 200ms", "2");
    std::vector<std::string> keys;
    for (const auto& e : run.events("key")) keys.push_back(e["key"]);
    ASSERT_GE(keys.size(), 3u);
    // Compares only the three keys pressed up to leaving the menu; the size check above keeps
    // begin() + 3 inside the list.
    EXPECT_EQ(std::vector<std::string>(keys.begin(), keys.begin() + 3),
              (std::vector<std::string>{"up", "left", "enter"}));
    const auto updates = run.events("world_update");
    ASSERT_FALSE(updates.empty());
    EXPECT_EQ(updates[0]["match_mode"], 4);
    const auto stages = run.stages();
    EXPECT_EQ(std::vector<std::string>(stages.begin(), stages.begin() + 5),
              (std::vector<std::string>{"start_up", "title_screen", "setup_menu", "battle_setup",
                                        "frame_loop"}));
}

}  // namespace
}  // namespace bkt::e2e
