// What every frame-loop pass draws: the arena, the fighters, the shots in
// flight with their retirement at the sides, and the white guarded fighters.
// Every figure carries its own erasing strokes; the battle screen is never cleared.
#include <array>
#include <string_view>

#include "battle/battle_steps.h"

namespace bkt {

namespace {

constexpr std::string_view pad_figure = "R14 F4H4G4E4 L28F4H4G4E4 ";
constexpr std::string_view top_box_figure = "C2R10U10L20D10R10BU4 BL3C14E3F3BUBLL3LD BR4U";
constexpr std::string_view right_shot_figure = "C14 L2U2R2FG BD C0L3U3LD3LU3LD3";
constexpr std::string_view left_shot_figure = "C14 R2U2L2GF BD C0R3U3RD3RU3RD3";

struct ArenaItem {
    float x;
    float y;
    std::string_view figure;
    ModeSet drawn_in;
};

constexpr std::array<ArenaItem, 10> arena_table = {{
    {29, 155, pad_figure, ModeSet::all()},        // fighter 1
    {290, 155, pad_figure, ModeSet::all()},       // fighter 2
    {240, 155, pad_figure, ModeSet::from(2)},     // fighter 3
    {235, 18, top_box_figure, ModeSet::from(2)},  // fighter 3
    {79, 155, pad_figure, ModeSet::only(3)},      // fighter 4 on the left
    {79, 18, top_box_figure, ModeSet::only(3)},   // fighter 4 on the left
    {190, 155, pad_figure, ModeSet::only(4)},     // fighter 4 on the right
    {185, 18, top_box_figure, ModeSet::only(4)},  // fighter 4 on the right
    {30, 18, top_box_figure, ModeSet::all()},     // fighter 1
    {285, 18, top_box_figure, ModeSet::all()},    // fighter 2
}};

// Both shot slots of one fighter, drawn with one figure.
struct ShotLane {
    int slot;
    std::string_view figure;
    ModeSet drawn_in;
};

constexpr std::array<ShotLane, 5> shots_in_flight_table = {{
    {2, left_shot_figure, ModeSet::all()},
    {1, right_shot_figure, ModeSet::all()},
    {3, left_shot_figure, ModeSet::all()},
    {4, right_shot_figure, ModeSet::only(3)},
    {4, left_shot_figure, ModeSet::only(4)},
}};

// A shot slot that has reached a side: erase box x range, rows y-2 to y+2.
struct ShotEdge {
    int slot;
    bool flies_right;  // reached at x >= 315, else at x <= 5
    float erase_left_x;
    float erase_right_x;
    ModeSet applies_in;
};

constexpr float right_edge_x = 315;
constexpr float left_edge_x = 5;

constexpr std::array<ShotEdge, 5> shot_edges_table = {{
    {1, true, 312, 318, ModeSet::all()},
    {2, false, 3, 7, ModeSet::all()},
    {3, false, 2, 7, ModeSet::all()},
    {4, true, 312, 319, ModeSet::only(3)},
    {4, false, 2, 7, ModeSet::only(4)},
}};

bool at_edge(const ShotEdge& edge, const Shot& shot) {
    return edge.flies_right ? shot.x >= right_edge_x : shot.x <= left_edge_x;
}

}  // namespace

void draw_arena(Game& game) {
    for (const ArenaItem& item : arena_table) {
        if (!item.drawn_in.contains(mode_number(game))) continue;
        game.machine.pen_at(item.x, item.y);
        game.machine.draw_figure(item.figure);
    }
}

void draw_border_lines(Game& game) {
    game.machine.box_outline(5, 5, 5, 160, 15);
    game.machine.box_outline(315, 5, 315, 160, 15);
}

void draw_fighters(Game& game) {
    for (const Place& p : places) {
        if (!p.takes_part_in.contains(mode_number(game))) continue;
        game.machine.pen_at(p.x, game.battle.fighter(p.slot).y);
        game.machine.draw_figure(p.figure);
    }
}

void draw_shots_in_flight(Game& game) {
    for (const ShotLane& lane : shots_in_flight_table) {
        if (!lane.drawn_in.contains(mode_number(game))) continue;
        for (const Shot& shot : game.battle.fighter(lane.slot).shots) {
            if (shot.state != 'N') continue;
            game.machine.pen_at(shot.x, shot.y);
            game.machine.draw_figure(lane.figure);
        }
    }
}

void retire_shots_at_edges(Game& game) {
    // Only x is tested, so a free left-flying slot (x 0) is "retired" every pass;
    // its erase box then lies in the empty top-left corner.
    for (const ShotEdge& edge : shot_edges_table) {
        if (!edge.applies_in.contains(mode_number(game))) continue;
        for (Shot& shot : game.battle.fighter(edge.slot).shots) {
            if (!at_edge(edge, shot)) continue;
            game.machine.filled_box(edge.erase_left_x, shot.y - 2, edge.erase_right_x, shot.y + 2,
                                    0);
            shot.state = 'F';
            shot.y = 0;
            shot.x = 0;
        }
    }
}

void draw_guarded_fighters(Game& game) {
    for (const Place& p : places) {
        if (!p.takes_part_in.contains(mode_number(game))) continue;
        const Fighter& f = game.battle.fighter(p.slot);
        if (f.guard_time <= 0) continue;
        game.machine.pen_at(p.x, f.y);
        game.machine.draw_figure(p.white_figure);
    }
}

}  // namespace bkt
