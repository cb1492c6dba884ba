// The credits after the last match, each line with its colour and, with sound
// on, its tune; Enter on an acceptable number line leads to save-and-exit.
#include <optional>
#include <string_view>

#include "flow/flow_stages.h"

namespace bkt {

namespace {

constexpr std::string_view designer_name_line = " Zephyra Kettleby";
constexpr std::string_view first_thanks_line = "Thanks to Mirelda Fennimore";
constexpr std::string_view second_thanks_line = "        and the Kettleby tea club!";
static_assert(designer_name_line.size() == 17 && designer_name_line.front() == ' ' &&
              designer_name_line[1] != ' ');
static_assert(first_thanks_line.size() == 27 && first_thanks_line.front() != ' ');
static_assert(second_thanks_line.size() == 34 && second_thanks_line.find_first_not_of(' ') == 8);

constexpr std::string_view verse_tune = "mno3t200 cab";
constexpr std::string_view thanks_tune = "mno3t200";  // sets the music mode, plays nothing

// One line of the credits, printed and ended, after an optional colour change
// and an optional tune.
struct CreditsLine {
    std::optional<int> colour;
    std::string_view tune_before;
    std::string_view text;
};
constexpr CreditsLine credits_lines[] = {
    {9, "", "       CREDITS:"},
    {std::nullopt, verse_tune, ""},
    {15, "", "Designed by:"},
    {std::nullopt, verse_tune, designer_name_line},
    {std::nullopt, "", ""},
    {std::nullopt, "", ""},
    {std::nullopt, "", "Programmed by: "},
    {std::nullopt, verse_tune, designer_name_line},
    {std::nullopt, "", ""},
    {std::nullopt, "", ""},
    {14, thanks_tune, first_thanks_line},
    // Exactly one row wide: the next line follows on the very next row.
    {std::nullopt, "", "        Great game makers the world over"},
    {std::nullopt, "", second_thanks_line},
};

}  // namespace

Stage credits_screen(Game& game) {
    Machine& machine = game.machine;
    machine.clear_screen();
    machine.set_mode(ScreenMode::graphics_320x200);
    for (const CreditsLine& line : credits_lines) {
        if (line.colour) machine.set_text_colour(*line.colour);
        if (!line.tune_before.empty() && game.sound_on()) machine.play_tune(line.tune_before);
        machine.print_line(line.text);
    }
    machine.read_line_number("");  // holds the credits until Enter; the number is not used
    return Stage::save_and_exit;
}

}  // namespace bkt
