// The title screen, driven through the real binary.
#include <gtest/gtest.h>

#include "flow_support.h"
#include "harness.h"
#include "machine/tune.h"

namespace bkt::e2e {
namespace {

using flow::cells_at;
using flow::row_text;

constexpr const char* story =
    "The wandering hobos invaded, kidnapping pudding. So, energy get, now YOU fight! If the goats "
    "of ninja match the zombie with boundarium, and is done, then avoid robots. Someone shirks the "
    "pirate and eats? It becomes, GO! Dicover Victoly!";

// Sound off, the title waiting for its typed line, with a dump and a picture.
RunResult title_run() {
    return run_headless(
        flow::run_with("12.5\r\n", "\"n\" enter wait 1s text title.txt shot title.png"));
}

TEST(FlowTitleE2e, TextStandsInItsRowsWhileTheTitleWaits) {
    const RunResult run = title_run();
    EXPECT_EQ(run.exit_code, 3);
    const auto dump = dump_lines(run, "title.txt");
    ASSERT_EQ(dump.size(), 30u);
    const std::pair<int, std::string> rows[] = {
        {1, "                               BOUNDARIUM"},
        {2, "                                 KELVOR"},
        {3, "                                 TIVASH"},
        {4, ""},
        {8, "               Created and worked on since early 1999"},
        {9, ""},
        {10, "r = reset     m = sound switch     +/- to adjust SPEED"},
        {11, ""},
        {12, "                            CONTROLS:"},
        {24, "RULES: Tall Score Get!!!"},
        {25, "NARRATIVE:"},
        {29, ""},
        {30, ""},
    };
    for (const auto& [row, text] : rows) EXPECT_EQ(row_text(dump, row), text) << "row " << row;

    // The three credit lines: their widths and leading blanks.
    const std::tuple<int, std::size_t, std::size_t> credits[] = {
        {5, 48, 21}, {6, 49, 19}, {7, 60, 10}};
    for (const auto& [row, width, blanks] : credits) {
        const std::string line = row_text(dump, row);
        EXPECT_EQ(line.size(), width) << "row " << row;
        EXPECT_EQ(line.find_first_not_of(' '), blanks) << "row " << row;
    }
    const std::string author = row_text(dump, 5);
    EXPECT_TRUE(std::none_of(author.begin(), author.end(), ::islower)) << author;

    // The story wraps over rows 26 to 28 and ends in column 76.
    EXPECT_EQ(cells_at(dump, 26, 1, 80) + cells_at(dump, 27, 1, 80) + cells_at(dump, 28, 1, 76),
              story);
    EXPECT_EQ(row_text(dump, 28).size(), 76u);
}

TEST(FlowTitleE2e, KeysStandInTheirColumns) {
    const RunResult run = title_run();
    const auto dump = dump_lines(run, "title.txt");
    struct KeyRow {
        int row;
        const char* label;
        std::vector<std::string> keys;  // in columns 16, 23, 36, 43 and 50
    };
    const KeyRow key_rows[] = {
        {17, "Up:", {"1", "d", "d", "p", flow::dump_character(24)}},
        {19, "Dwn:", {"q", "c", "c", "l", flow::dump_character(25)}},
        {21, "Fire:", {"w", "p", "p", "k", flow::dump_character(27)}},  // the middles of "spc"
    };
    const int columns[] = {16, 23, 36, 43, 50};
    for (const KeyRow& k : key_rows) {
        SCOPED_TRACE(k.row);
        EXPECT_EQ(cells_at(dump, k.row, 1, int(std::string(k.label).size())), k.label);
        for (std::size_t i = 0; i < 5; ++i)
            EXPECT_EQ(cells_at(dump, k.row, columns[i], 1), k.keys[i]);
    }
    EXPECT_EQ(cells_at(dump, 21, 22, 3), "spc");
    EXPECT_EQ(cells_at(dump, 21, 35, 3), "spc");
    // The rows between the key rows are empty inside the frame.
    EXPECT_EQ(cells_at(dump, 18, 15, 37), std::string(37, ' '));
    EXPECT_EQ(cells_at(dump, 20, 15, 37), std::string(37, ' '));
}

TEST(FlowTitleE2e, PadsBoxesAndFrameAreDrawn) {
    const RunResult run = title_run();
    const auto picture = flow::read_png(run.dir / "title.png");
    ASSERT_TRUE(picture);
    ASSERT_EQ(picture->width, 640);
    ASSERT_EQ(picture->height, 480);
    const auto& p = *picture;
    // The frame from (105, 205) to (415, 360), white.
    for (int x : {105, 200, 300, 415}) {
        EXPECT_EQ(p.at(x, 205), flow::white) << x;
        EXPECT_EQ(p.at(x, 360), flow::white) << x;
    }
    for (int y : {206, 280, 359}) {
        EXPECT_EQ(p.at(105, y), flow::white) << y;
        EXPECT_EQ(p.at(415, y), flow::white) << y;
        EXPECT_EQ(p.at(104, y), flow::black) << y;
        EXPECT_EQ(p.at(416, y), flow::black) << y;
    }
    for (int x : {129, 179, 290, 340, 390}) {
        SCOPED_TRACE(x);
        // A pad: the bar at y 355 from x - 14 to x + 14, and an inverted V
        // under each end reaching y 359 four pixels to either side.
        for (int dx : {-14, 0, 14}) EXPECT_EQ(p.at(x + dx, 355), flow::white);
        for (int end : {-14, 14}) {
            EXPECT_EQ(p.at(x + end - 4, 359), flow::white);
            EXPECT_EQ(p.at(x + end + 4, 359), flow::white);
            EXPECT_EQ(p.at(x + end, 359), flow::black);
        }
        EXPECT_EQ(p.at(x, 357), flow::black);
        EXPECT_EQ(p.at(x - 15, 354), flow::black);
    }
    for (int x : {130, 174, 285, 335, 385}) {
        SCOPED_TRACE(x);
        // A green box from (x - 10, 208) to (x + 10, 218) with a yellow letter.
        for (int dx : {-10, 0, 10}) {
            EXPECT_EQ(p.at(x + dx, 208), flow::green);
            EXPECT_EQ(p.at(x + dx, 218), flow::green);
        }
        EXPECT_EQ(p.at(x - 10, 213), flow::green);
        EXPECT_EQ(p.at(x + 10, 213), flow::green);
        int yellow_pixels = 0;
        for (int y = 209; y < 218; ++y)
            for (int dx = -9; dx <= 9; ++dx) yellow_pixels += p.at(x + dx, y) == flow::yellow;
        EXPECT_GE(yellow_pixels, 8);
    }
}

TEST(FlowTitleE2e, LettersTypedAtTheTitleAreRefused) {
    const RunResult run = run_headless(flow::run_with(
        "12.5\r\n",
        "\"n\" enter wait 1s \"abc\" enter wait 100ms text redo.txt wait 100ms \"12\" enter",
        {"--max-time", "3"}));
    const auto dump = dump_lines(run, "redo.txt");
    // Each ended line scrolls the screen: the refused line and the message now
    // stand just above the new typed line on row 29.
    EXPECT_EQ(row_text(dump, 27), "abc");
    EXPECT_EQ(row_text(dump, 28), "Redo from start");
    EXPECT_EQ(row_text(dump, 29), "");
    EXPECT_EQ(run.stages(), (std::vector<std::string>{"start_up", "title_screen", "setup_menu"}));
}

TEST(FlowTitleE2e, PlaysTheTitleTuneAndTakesAnEnterTypedDuringIt) {
    const RunResult run = run_headless(
        flow::run_with("12.5\r\n", "\"y\" enter wait 100ms enter", {"--max-time", "3"}));
    const auto tunes = run.events("tune");
    ASSERT_EQ(tunes.size(), 1u);
    EXPECT_EQ(tunes[0]["text"], "mn O0 l6 T255 FFA dde");

    TuneState state;
    const std::vector<TuneNote> notes = parse_tune("mn O0 l6 T255 FFA dde", state);
    const auto tones = run.events("tone");
    ASSERT_EQ(tones.size(), notes.size());
    for (std::size_t i = 0; i < notes.size(); ++i) {
        EXPECT_EQ(tones[i]["freq"], notes[i].frequency_hz) << i;
        EXPECT_EQ(tones[i]["units"], notes[i].length_units) << i;
    }
    // The Enter typed while the tune played ends the wait as soon as it is over.
    const double tune_end = tones.back()["t"].get<double>() + notes.back().length_ns / 1e9;
    const auto stages = run.events("stage");
    ASSERT_EQ(stages.size(), 3u);
    EXPECT_EQ(stages[2]["name"], "setup_menu");
    EXPECT_GE(stages[2]["t"].get<double>(), tune_end - 1e-6);
    EXPECT_LT(stages[2]["t"].get<double>(), tune_end + 0.05);
}

}  // namespace
}  // namespace bkt::e2e
