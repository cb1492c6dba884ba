// The match set-up menu on the 320x200 screen: the team arrangement under the
// mark and the kills to win, redrawn on every pass of a loop that never waits,
// until Enter starts the battle set-up.
#include <array>
#include <cstdint>
#include <string_view>

#include "flow/flow_stages.h"
#include "game/key_names.h"
#include "machine/key_buffer.h"

namespace bkt {

namespace {

struct Arrangement {
    int cursor_row;
    float match_mode;
    std::string_view text;
};
constexpr std::array<Arrangement, 4> arrangements = {{
    {7, 1, "1P vs 2P"},
    {9, 2, "1P vs 2P + 3P"},
    {11, 3, "1P + 2P vs 3P + 4P"},
    {13, 4, "1P vs 2P + 3P + 4P"},
}};
constexpr int arrangement_column = 15;
constexpr int mark_column = 12;
constexpr int first_row = 7;
constexpr int last_row = 13;
constexpr int row_step = 2;
constexpr std::int16_t fewest_kills = 1;
constexpr std::int16_t most_kills = 99;

constexpr int text_colour = 4;
constexpr int mark_colour = 14;
constexpr std::string_view mark = "\x10";

struct PlacedText {
    int row;
    int column;
    std::string_view text;
};
// Too long for the rest of row 18, the first text goes to row 19, column 1.
constexpr std::array<PlacedText, 3> other_texts = {{
    {18, 14, "\x11/\x10 to change # of kills to win"},
    {17, 10, "Kills To Win: "},
    {22, 12, "Push ENTER to Play"},
}};
constexpr int kills_row = 17;
constexpr int kills_column = 23;

void print_at(Machine& machine, int row, int column, std::string_view text) {
    machine.locate(row, column);
    machine.print_line(text);
}

void draw_menu(Game& game) {
    Machine& machine = game.machine;
    machine.set_text_colour(text_colour);
    for (const Arrangement& a : arrangements)
        print_at(machine, a.cursor_row, arrangement_column, a.text);
    for (const PlacedText& t : other_texts) print_at(machine, t.row, t.column, t.text);

    machine.set_text_colour(mark_colour);
    print_at(machine, int(game.menu_cursor_row), mark_column, mark);

    // The blanks behind the number wipe out the last digit of a longer one.
    machine.locate(kills_row, kills_column);
    machine.print_number(float(game.kills_to_win));
    machine.print_line("   ");
}

void take_match_mode(Game& game) {
    for (const Arrangement& a : arrangements)
        if (game.menu_cursor_row == float(a.cursor_row)) game.match_mode = a.match_mode;
}

void wrap_kills(Game& game) {
    if (game.kills_to_win > most_kills) game.kills_to_win = fewest_kills;
    if (game.kills_to_win < fewest_kills) game.kills_to_win = most_kills;
}

void wrap_cursor_row(Game& game) {
    if (game.menu_cursor_row >= float(last_row + row_step)) game.menu_cursor_row = first_row;
    if (game.menu_cursor_row <= float(first_row - row_step)) game.menu_cursor_row = last_row;
}

struct CursorKey {
    const std::string* key;
    float row_change;
    int kills_change;
};
const std::array<CursorKey, 4> cursor_keys = {{
    {&keys::up, -row_step, 0},
    {&keys::down, row_step, 0},
    {&keys::left, 0, -1},
    {&keys::right, 0, 1},
}};

// Acts on one key; true when it is Enter.
bool act_on_key(Game& game) {
    for (const CursorKey& c : cursor_keys) {
        if (game.menu_key != *c.key) continue;
        print_at(game.machine, int(game.menu_cursor_row), mark_column, " ");
        game.menu_cursor_row += c.row_change;
        game.kills_to_win = std::int16_t(game.kills_to_win + c.kills_change);
        return false;
    }
    return game.menu_key == keys::enter;
}

}  // namespace

Stage setup_menu(Game& game) {
    Machine& machine = game.machine;
    machine.set_mode(ScreenMode::graphics_320x200);
    machine.clear_screen();
    machine.print_line("");
    machine.print_line("         BOUNDARIUM KELVOR");
    machine.print_line("               TIVASH     ");

    for (;;) {
        draw_menu(game);
        take_match_mode(game);
        wrap_kills(game);
        game.menu_key = machine.read_key();
        if (!game.menu_key.empty())
            machine.trace_event(
                "key", [&](JsonWriter& w) { w.field("key", key_trace_name(game.menu_key)); });
        if (act_on_key(game)) return Stage::battle_setup;
        wrap_cursor_row(game);
    }
}

}  // namespace bkt
