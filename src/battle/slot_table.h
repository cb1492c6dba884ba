#pragma once
#include <array>
#include <cstdint>
#include <string_view>

namespace bkt {

// A set of match modes (1 to 4), one bit per mode.
class ModeSet {
  public:
    static constexpr ModeSet all() { return ModeSet(0b1111); }
    static constexpr ModeSet from(int first_mode) {
        return ModeSet(std::uint8_t(0b1111 & (0b1111 << (first_mode - 1))));
    }
    static constexpr ModeSet only(int mode) { return ModeSet(std::uint8_t(1 << (mode - 1))); }

    constexpr bool contains(int mode) const {
        return mode >= 1 && mode <= 4 && (bits_ & (1 << (mode - 1))) != 0;
    }

  private:
    constexpr explicit ModeSet(std::uint8_t bits) : bits_(bits) {}
    std::uint8_t bits_;
};

// The three keys of one fighter.
struct KeySet {
    std::string_view up;
    std::string_view down;
    std::string_view fire;
};

// Keys as read_key returns them, usable at compile time.
namespace battle_keys {
inline constexpr std::string_view up_arrow{"\0H", 2};
inline constexpr std::string_view down_arrow{"\0P", 2};
inline constexpr std::string_view left_arrow{"\0K", 2};
inline constexpr std::string_view esc{"\x1b", 1};
}  // namespace battle_keys

// One place a fighter can stand in. Slots 1 to 3 always stand in the same place;
// slot 4 stands on the left, facing right, for team one in match mode 3 and on
// the right, facing left, for team two in match mode 4.
struct Place {
    int slot;               // 1..4
    ModeSet takes_part_in;  // the match modes in which the fighter stands here
    float x;                // x of the fighter's pen point
    int team;               // 1 = team one, 2 = team two
    KeySet keys;
    int label_column;               // column of its "A:" label on text row 22
    int pip_left_x;                 // action pips: blocks at x..x+3 and x+6..x+9
    float arrow_x;                  // where the up and down actions draw their arrow
    float launch_x;                 // where a fired shot starts
    float shot_step_x;              // how far its shots fly along x per world update (+ right)
    float hit_left_x;               // a shot hits when its x is strictly between
    float hit_right_x;              //   these two
    float spray_x_base;             // spray dots at x base + 0..16
    float spray_y_offset;           // spray dots at y fy + offset + 0..11
    float erase_left_x;             // the box wiped after a death, x inclusive;
    float erase_right_x;            //   rows fy - 10 to fy + 10
    int scoring_team;               // the team credited when this fighter dies
    std::string_view figure;        // the fighter in its colours
    std::string_view white_figure;  // drawn over it while it is guarded
};

namespace slot_data {
inline constexpr std::string_view right_white_figure =
    "C15R3R2U1R1L4L2U2L1D4D4R3H1L1U3R1D2BU5UBUU1L2D1BRR1BD10 C0L2DR3DL3R3U2RU2LUR4U "
    "L4UR4URU2L4UR4UL5UR5UL7UR2UL2 L1D2BD3BR3D1";
inline constexpr std::string_view left_white_figure =
    "C15L3L2U1L1R4R2U2R1D4D4L3E1R1U3L1D2BU5UBUU1R2D1BLL1BD10 C0R2DL3DR3L3U2LU2RUL4U "
    "R4UL4ULU2R4UL4UR5UL5UR7UL2UR2 R1D2BD3BL3D1";

inline constexpr KeySet fighter_1_keys{"1", "q", "w"};
inline constexpr KeySet fighter_2_keys{battle_keys::up_arrow, battle_keys::down_arrow,
                                       battle_keys::left_arrow};
inline constexpr KeySet fighter_3_keys{"p", "l", "k"};
inline constexpr KeySet fighter_4_keys{"d", "c", " "};

}  // namespace slot_data

// The slot table: one row per place, in slot order (fighter 4 on the left, then
// on the right).
inline constexpr int place_count = 5;
inline constexpr std::array<Place, place_count> places = {{
    {.slot = 1,
     .takes_part_in = ModeSet::all(),
     .x = 33,
     .team = 1,
     .keys = slot_data::fighter_1_keys,
     .label_column = 1,
     .pip_left_x = 20,
     .arrow_x = 34,
     .launch_x = 40,
     .shot_step_x = +4,
     .hit_left_x = 30,
     .hit_right_x = 36,
     .spray_x_base = 20,
     .spray_y_offset = -5,
     .erase_left_x = 3,
     .erase_right_x = 38,
     .scoring_team = 2,
     .figure = "C12R3 C4R2 C7U1R1L4 C4L2 C12U2 C4L1D4 C9D4R3H1L1U3R1D2 C4BU5UBU C14U1 C6L2D1BR "
               "C14R1 BD10 "
               "C0L2DR3DL3R3U2RU2LUR4U L4UR4URU2L4UR4UL5UR5UL7UR2UL2 L1D2BD3BR3D1",
     .white_figure = slot_data::right_white_figure},
    {.slot = 2,
     .takes_part_in = ModeSet::all(),
     .x = 290,
     .team = 2,
     .keys = slot_data::fighter_2_keys,
     .label_column = 35,
     .pip_left_x = 290,
     .arrow_x = 289,
     .launch_x = 281,
     .shot_step_x = -4,
     .hit_left_x = 286,
     .hit_right_x = 293,
     .spray_x_base = 290,
     .spray_y_offset = -6,
     .erase_left_x = 285,
     .erase_right_x = 310,
     .scoring_team = 1,
     .figure = "C14L3 C2L2 C7U1L1R4 C2R2 C14U2 C2R1D4 C12D4L3E1R1U3L1D2 C2BU5UBU C14U1 C6R2D1BL "
               "C14L1 BD10 "
               "C0R2DL3DR3L3U2LU2RUL4U R4UL4ULU2R4UL4UR5UL5UR7UL2UR2 R1D2BD3BL3D1",
     .white_figure = slot_data::left_white_figure},
    {.slot = 3,
     .takes_part_in = ModeSet::from(2),
     .x = 240,
     .team = 2,
     .keys = slot_data::fighter_3_keys,
     .label_column = 29,
     .pip_left_x = 240,
     .arrow_x = 239,
     .launch_x = 231,
     .shot_step_x = -4,
     .hit_left_x = 236,
     .hit_right_x = 243,
     .spray_x_base = 240,
     .spray_y_offset = -6,
     .erase_left_x = 235,
     .erase_right_x = 270,
     .scoring_team = 1,
     .figure = "C14L3 C9L2 C7U1L1R4 C9R2 C14U2 C9R1D4 C10D4L3E1R1U3L1D2 C9BU5UBU C14U1 C6R2D1BL "
               "C14L1 BD10 "
               "C0R2DL3DR3L3U2LU2RUL4U R4UL4ULU2R4UL4UR5UL5UR7UL2UR2 R1D2BD3BL3D1",
     .white_figure = slot_data::left_white_figure},
    {.slot = 4,
     .takes_part_in = ModeSet::only(3),
     .x = 83,
     .team = 1,
     .keys = slot_data::fighter_4_keys,
     .label_column = 9,
     .pip_left_x = 80,
     .arrow_x = 84,
     .launch_x = 90,
     .shot_step_x = +4,
     .hit_left_x = 80,
     .hit_right_x = 86,
     .spray_x_base = 70,
     .spray_y_offset = -6,
     .erase_left_x = 53,
     .erase_right_x = 88,
     .scoring_team = 2,
     .figure = "C14R3 C5R2 C7U1R1L4 C5L2 C14U2 C5L1D4 C4D4R3H1L1U3R1D2 C5BU5UBU C14U1 C6L2D1BR "
               "C14R1 BD10 "
               "C0L2DR3DL3R3U2RU2LUR4U L4UR4URU2L4UR4UL5UR5UL7UR2UL2 L1D2BD3BR3D1",
     .white_figure = slot_data::right_white_figure},
    {.slot = 4,
     .takes_part_in = ModeSet::only(4),
     .x = 190,
     .team = 2,
     .keys = slot_data::fighter_4_keys,
     .label_column = 23,
     .pip_left_x = 190,
     .arrow_x = 189,
     .launch_x = 181,
     .shot_step_x = -4,
     .hit_left_x = 186,
     .hit_right_x = 193,
     .spray_x_base = 190,
     .spray_y_offset = -6,
     .erase_left_x = 185,
     .erase_right_x = 220,
     .scoring_team = 1,
     .figure = "C14L3 C5L2 C7U1L1R4 C5R2 C14U2 C5R1D4 C4D4L3E1R1U3L1D2 C5BU5UBU C14U1 C6R2D1BL "
               "C14L1 BD10 "
               "C0R2DL3DR3L3U2LU2RUL4U R4UL4ULU2R4UL4UR5UL5UR7UL2UR2 R1D2BD3BL3D1",
     .white_figure = slot_data::left_white_figure},
}};

// Where `slot` stands in `match_mode`, or nullptr when it stands nowhere (slot 4
// in match modes 1 and 2). A place is returned even when the slot does not take
// part (slot 3 in match mode 1), as its fixed data still holds.
const Place* place_of(int slot, int match_mode);

// Indexes into places, for tables that name a place.
enum class PlaceId { fighter_1, fighter_2, fighter_3, fighter_4_left, fighter_4_right };
const Place& place(PlaceId id);

}  // namespace bkt
