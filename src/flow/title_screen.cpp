// The 640x480 title: name, credits, keys, rules and story, the key columns'
// boxes and bounce pads, the title tune; Enter leads to the set-up menu.
#include <array>
#include <span>
#include <string_view>

#include "flow/flow_stages.h"
#include "flow/title_texts.h"

namespace bkt {

namespace {

// Every line is printed and ended in this order, each block in its colour.
// Ending the story's line on the bottom scrolling row moves everything up a row.
constexpr std::string_view title_words[] = {"", "                               BOUNDARIUM",
                                            "                                 KELVOR  ",
                                            "                                 TIVASH  "};
constexpr std::string_view credit_lines[] = {
    "",
    title_texts::author_credit,
    title_texts::contact,
    title_texts::rights_notice,
    "               Created and worked on since early 1999",
    ""};
constexpr std::string_view summary_lines[] = {
    "r = reset     m = sound switch     +/- to adjust SPEED", "",
    "                            CONTROLS:        "};
// Up, down and fire keys of the five key columns: fighter 1, fighter 4 in
// arrangements 3 and 4, fighter 3 and fighter 2.
constexpr std::string_view key_lines[] = {"",
                                          "",
                                          "",
                                          "",
                                          "Up:            1      d            d      p      \x18",
                                          "",
                                          "Dwn:           q      c            c      l      \x19",
                                          "",
                                          "Fire:          w     spc          spc     k      \x1b",
                                          "",
                                          ""};
constexpr std::string_view story_lines[] = {
    "RULES: Tall Score Get!!!", "NARRATIVE:",
    "The wandering hobos invaded, kidnapping pudding. So, energy get, now YOU fight! If the "
    "goats of ninja match the zombie with boundarium, and is done, then avoid robots. Someone "
    "shirks the pirate and eats? It becomes, GO! Dicover Victoly!"};

struct TextBlock {
    int colour;
    std::span<const std::string_view> lines;
};
constexpr TextBlock title_blocks[] = {
    {15, title_words}, {2, credit_lines}, {14, summary_lines}, {9, key_lines}, {12, story_lines}};

constexpr int figure_colour = 15;
constexpr double pad_y = 355;
constexpr std::array<double, 5> pad_x = {129, 390, 340, 179, 290};
constexpr std::string_view pad_figure = "R14 F4H4G4E4 L28F4H4G4E4 ";
constexpr double top_box_y = 218;
constexpr std::array<double, 5> top_box_x = {335, 174, 285, 130, 385};
constexpr std::string_view top_box_figure = "C2R10U10L20D10R10BU4 BL3C14E3F3BUBLL3LD BR4U";
constexpr std::string_view title_tune = "mn O0 l6 T255 FFA dde";

void draw_figures_at(Machine& machine, const std::array<double, 5>& xs, double y,
                     std::string_view figure) {
    for (double x : xs) {
        machine.pen_at(x, y);
        machine.draw_figure(figure);
    }
}

}  // namespace

Stage title_screen(Game& game) {
    Machine& machine = game.machine;
    for (const TextBlock& block : title_blocks) {
        machine.set_text_colour(block.colour);
        for (std::string_view line : block.lines) machine.print_line(line);
    }

    machine.set_text_colour(figure_colour);
    draw_figures_at(machine, pad_x, pad_y, pad_figure);
    draw_figures_at(machine, top_box_x, top_box_y, top_box_figure);
    machine.box_outline(105, 205, 415, 360, figure_colour);

    if (game.sound_on()) machine.play_tune(title_tune);
    machine.read_line_number("");  // only waits for Enter; the number is not used

    // The menu's first values, given once per run.
    game.menu_cursor_row = 7;
    game.kills_to_win = 1;
    return Stage::setup_menu;
}

}  // namespace bkt
