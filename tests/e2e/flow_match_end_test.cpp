// The end of a match: banner, "Play Again? y/n", credits and the way out,
// driven through the real binary. Each match is won with fighter 1's first
// shot, fired at a moment found by a probe run of the same start.
#include <gtest/gtest.h>

#include "flow_support.h"
#include "harness.h"
#include "machine/tune.h"

namespace bkt::e2e {
namespace {

using flow::cells_at;
using flow::row_text;

constexpr double probe_battle_seconds = 2.5;

// Runs `start` (which ends with the battle started at `battle_start_s`) and
// returns when fighter 1 can fire a winning shot (seconds), if it can.
std::optional<double> winning_shot_time(const std::string& settings, const std::string& start,
                                        double battle_start_s, bool fighter_3_in_play) {
    const RunResult probe = run_headless(
        flow::run_with(settings, start,
                       {"--max-time", flow::seconds_text(battle_start_s + probe_battle_seconds)}));
    return flow::fire_time_for_a_kill(probe, fighter_3_in_play);
}

std::string fire_at(double seconds) {
    return " at " + flow::seconds_text(seconds) + "s \"w\"";
}

std::vector<double> note_frequencies(std::string_view tune, TuneState& state) {
    std::vector<double> frequencies;
    for (const TuneNote& note : parse_tune(tune, state)) frequencies.push_back(note.frequency_hz);
    return frequencies;
}

TEST(FlowMatchEndE2e, OnlyALowerCaseYStartsANewMatchAtTheLastChoice) {
    // Sound off; arrangement 2 (the mark on row 9), one kill to win.
    const std::string start =
        "\"n\" enter wait 500ms enter at 1s down wait 300ms enter wait 300ms enter";
    const std::optional<double> fire_s = winning_shot_time("150\r\n", start, 1.6, true);
    ASSERT_TRUE(fire_s) << "the probe run shows no moment for a winning shot";
    const std::string script = start + fire_at(*fire_s) +
                               " wait 3s text banner.txt enter wait 100ms \"Y\" enter wait 100ms "
                               "text asked.txt \"yes\" enter wait 100ms text asked_again.txt "
                               "\" y \" enter wait 200ms text menu.txt";
    // The menu loops until the time limit, shortly after the last dump.
    const RunResult run = run_headless(
        flow::run_with("150\r\n", script, {"--max-time", flow::seconds_text(*fire_s + 4)}));

    ASSERT_EQ(run.count("death"), 1u);
    EXPECT_EQ(run.events("death")[0]["kills"], (nlohmann::json{1, 0}));
    const auto banner = dump_lines(run, "banner.txt");
    EXPECT_EQ(cells_at(banner, 10, 12, 14), "TEAM ONE WINS!");

    // "Y" and "yes" are no answers: the question stands again, the last
    // answer still on the row below it.
    for (const auto& [file, answer] : {std::pair{"asked.txt", "Y"}, {"asked_again.txt", "yes"}}) {
        SCOPED_TRACE(file);
        const auto dump = dump_lines(run, file);
        EXPECT_EQ(cells_at(dump, 10, 12, 14), "TEAM ONE WINS!");
        EXPECT_EQ(cells_at(dump, 12, 13, 15), "Play Again? y/n");
        EXPECT_EQ(row_text(dump, 13).substr(0, std::string(answer).size() + 1),
                  std::string(answer) + " ");
    }

    // " y " is "y": the menu again, showing the arrangement and kills just used.
    const auto menu = dump_lines(run, "menu.txt");
    EXPECT_EQ(row_text(menu, 2), "         BOUNDARIUM KELVOR");
    EXPECT_EQ(cells_at(menu, 7, 12, 1), " ");
    EXPECT_EQ(cells_at(menu, 9, 12, 1), "\u25ba");
    EXPECT_EQ(row_text(menu, 17), "         Kills To Win: 1");
    const auto stages = run.stages();
    const std::vector<std::string> tail(stages.end() - 3, stages.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"winner_banner", "play_again", "setup_menu"}));

    // Sound off for the whole run: the shot, the death and the banner are silent.
    EXPECT_EQ(run.count("tone"), 0u);
    EXPECT_EQ(run.count("tune"), 0u);
}

TEST(FlowMatchEndE2e, NLeadsThroughTheCreditsToASavedExit) {
    // Sound on; arrangement 1, one kill to win.
    const std::string settings = " 150,old\r\n";
    const std::string start = "\"y\" enter wait 2s enter at 2.5s enter wait 300ms enter";
    const std::optional<double> fire_s = winning_shot_time(settings, start, 2.8, false);
    ASSERT_TRUE(fire_s) << "the probe run shows no moment for a winning shot";
    const std::string script = start + fire_at(*fire_s) +
                               " wait 3s enter wait 100ms \"n\" enter wait 5s text credits.txt "
                               "enter";
    const RunResult run = run_headless(flow::run_with(settings, script, {"--max-time", "40"}));

    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.file("BKTSav.dat"), "150\r\n");
    const auto stages = run.stages();
    const std::vector<std::string> tail(stages.end() - 4, stages.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"winner_banner", "play_again", "credits_screen",
                                              "save_and_exit"}));
    ASSERT_EQ(run.count("settings"), 2u);
    EXPECT_EQ(run.events("settings")[1]["op"], "write");
    EXPECT_EQ(run.events("settings")[1]["pace"], 150);

    const auto credits = dump_lines(run, "credits.txt");
    EXPECT_EQ(row_text(credits, 1), "       CREDITS:");
    EXPECT_EQ(row_text(credits, 3), "Designed by:");
    EXPECT_EQ(row_text(credits, 7), "Programmed by:");
    EXPECT_EQ(row_text(credits, 12), "        Great game makers the world over");

    std::vector<std::string> tunes;
    for (const auto& e : run.events("tune")) tunes.push_back(e["text"]);
    EXPECT_EQ(tunes,
              (std::vector<std::string>{"mn O0 l6 T255 FFA dde", "MN t250 L4 abba", "mno3t200 cab",
                                        "mno3t200 cab", "mno3t200 cab", "mno3t200"}));

    // The winner tune sets no octave: it sounds in octave 0, where the title
    // tune left the player, not in the player's starting octave.
    TuneState after_title;
    note_frequencies("mn O0 l6 T255 FFA dde", after_title);
    TuneState fresh;
    const std::vector<double> in_octave_0 = note_frequencies("MN t250 L4 abba", after_title);
    ASSERT_NE(in_octave_0, note_frequencies("MN t250 L4 abba", fresh));
    std::vector<double> sounded;
    bool in_winner_tune = false;
    for (const auto& e : run.trace) {
        if (e["event"] == "tune") in_winner_tune = e["text"] == "MN t250 L4 abba";
        if (in_winner_tune && e["event"] == "tone") sounded.push_back(e["freq"].get<double>());
    }
    EXPECT_EQ(sounded, in_octave_0);
}

}  // namespace
}  // namespace bkt::e2e
