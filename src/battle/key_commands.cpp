// The key step and the request dispatch. A fighter's key only changes one of its
// requests; the dispatch then decides which actions run, in a fixed order.
#include <array>
#include <string_view>

#include "battle/battle_steps.h"

namespace bkt {

namespace {

enum class KeyEffect { move_up, move_down, fire, reset, sound_switch, exit, faster, slower };

struct KeyCommand {
    std::string_view key;
    KeyEffect effect;
    int slot;  // the fighter a request key belongs to; 0 for the game keys
};

constexpr KeySet keys_of(int slot) {
    return places[std::size_t(slot - 1)].keys;
}

// The complete key table. Keys are compared exactly: upper-case letters, the
// right arrow and every other key do nothing.
constexpr std::array<KeyCommand, 17> key_table = {{
    {keys_of(1).up, KeyEffect::move_up, 1},
    {keys_of(1).down, KeyEffect::move_down, 1},
    {keys_of(1).fire, KeyEffect::fire, 1},
    {keys_of(2).up, KeyEffect::move_up, 2},
    {keys_of(2).down, KeyEffect::move_down, 2},
    {keys_of(2).fire, KeyEffect::fire, 2},
    {keys_of(3).up, KeyEffect::move_up, 3},
    {keys_of(3).down, KeyEffect::move_down, 3},
    {keys_of(3).fire, KeyEffect::fire, 3},
    {keys_of(4).up, KeyEffect::move_up, 4},
    {keys_of(4).down, KeyEffect::move_down, 4},
    {keys_of(4).fire, KeyEffect::fire, 4},
    {"r", KeyEffect::reset, 0},
    {"m", KeyEffect::sound_switch, 0},
    {battle_keys::esc, KeyEffect::exit, 0},
    {"+", KeyEffect::faster, 0},
    {"-", KeyEffect::slower, 0},
}};

enum class Request { move_up, move_down, fire };
enum class Action { up, down, fire };

struct DispatchRow {
    int slot;
    Request request;
    Action action;
    ModeSet runs_in;
};

// Fighter 2 first, then fighter 1 (down before up), then fighters 3 and 4.
constexpr std::array<DispatchRow, 12> dispatch_table = {{
    {2, Request::move_up, Action::up, ModeSet::all()},
    {2, Request::move_down, Action::down, ModeSet::all()},
    {2, Request::fire, Action::fire, ModeSet::all()},
    {1, Request::move_down, Action::down, ModeSet::all()},
    {1, Request::move_up, Action::up, ModeSet::all()},
    {1, Request::fire, Action::fire, ModeSet::all()},
    {3, Request::move_up, Action::up, ModeSet::from(2)},
    {3, Request::move_down, Action::down, ModeSet::from(2)},
    {3, Request::fire, Action::fire, ModeSet::from(2)},
    {4, Request::move_up, Action::up, ModeSet::from(3)},
    {4, Request::move_down, Action::down, ModeSet::from(3)},
    {4, Request::fire, Action::fire, ModeSet::from(3)},
}};

bool pending(const Fighter& f, Request request) {
    switch (request) {
        case Request::move_up:
            return f.move_request == 1;
        case Request::move_down:
            return f.move_request == -1;
        case Request::fire:
            return f.fire_request > 0;
    }
    return false;
}

void run_action(Game& game, Action action, int slot) {
    switch (action) {
        case Action::up:
            up_action(game, slot);
            break;
        case Action::down:
            down_action(game, slot);
            break;
        case Action::fire:
            fire_action(game, slot);
            break;
    }
}

// Applies one key's effect; the reset and exit keys give the stage to leave for.
std::optional<Stage> apply(Game& game, const KeyCommand& command) {
    Fighter* f = command.slot != 0 ? &game.battle.fighter(command.slot) : nullptr;
    switch (command.effect) {
        case KeyEffect::move_up:
            f->move_request += 1;
            break;
        case KeyEffect::move_down:
            f->move_request -= 1;
            break;
        case KeyEffect::fire:
            f->fire_request += 1;
            break;
        case KeyEffect::reset:
            return Stage::setup_menu;
        case KeyEffect::sound_switch:
            if (game.sound_switch == 0) {
                game.sound_switch = 1;
            } else if (game.sound_switch == 1) {
                game.sound_switch = 0;
            }
            break;
        case KeyEffect::exit:
            return Stage::save_and_exit;
        case KeyEffect::faster:
            game.pace = reachable_pace(game.pace - 1);
            break;
        case KeyEffect::slower:
            game.pace = reachable_pace(game.pace + 1);
            break;
    }
    return std::nullopt;
}

}  // namespace

std::optional<Stage> key_step(Game& game) {
    std::string& key = game.battle.key;
    key = game.machine.read_key();
    if (key.empty()) return std::nullopt;
    trace_key(game, key);
    for (const KeyCommand& command : key_table)
        if (key == command.key) return apply(game, command);
    return std::nullopt;
}

void request_dispatch(Game& game) {
    // Each action first clears its own request, so a later row of the same
    // fighter finds nothing pending.
    for (const DispatchRow& row : dispatch_table) {
        if (!row.runs_in.contains(mode_number(game))) continue;
        if (pending(game.battle.fighter(row.slot), row.request))
            run_action(game, row.action, row.slot);
    }
    if (game.pace <= 0) game.pace = 1;
}

}  // namespace bkt
