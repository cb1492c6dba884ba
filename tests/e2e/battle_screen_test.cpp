// Screenshots of a battle in match mode 4, read back pixel by pixel.
#include <gtest/gtest.h>
#include <png.h>

#include <array>
#include <memory>

#include "battle_e2e_support.h"
#include "harness.h"
#include "machine/palette.h"

namespace bkt::e2e {
namespace {

constexpr std::int64_t second_ns = 1'000'000'000;

// A PNG as colour numbers of the default palette (-1 for any other colour).
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<int> colours;
    int at(int x, int y) const { return colours[std::size_t(y) * width + x]; }
};

std::optional<Picture> read_picture(const std::filesystem::path& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return std::nullopt;
    image.format = PNG_FORMAT_RGB;
    std::vector<png_byte> rgb(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return std::nullopt;
    Picture picture{int(image.width), int(image.height), {}};
    picture.colours.resize(std::size_t(picture.width) * picture.height, -1);
    for (std::size_t i = 0; i < picture.colours.size(); ++i) {
        for (int c = 0; c < 16; ++c) {
            const Rgb& p = default_palette[std::size_t(c)];
            if (rgb[3 * i] == p.r && rgb[3 * i + 1] == p.g && rgb[3 * i + 2] == p.b) {
                picture.colours[i] = c;
                break;
            }
        }
    }
    return picture;
}

struct FighterProbe {
    int slot;
    int x;       // a pixel of the gun row beside the pen point
    int colour;  // its colour when the fighter is not guarded
};

const std::array<FighterProbe, 4> mode_4_fighters = {
    {{1, 34, 12}, {2, 289, 14}, {3, 239, 14}, {4, 189, 14}}};

TEST(BattleScreen, ModeFourArenaFightersAndAGuardedFighterInWhite) {
    const std::uint64_t seed = 5;
    // Match mode 4, two kills to win, so a kill leaves the battle running.
    const std::string opening = into_battle("up right");
    const RunResult probe = run_battle(quick_pace, opening + " wait 4s esc", seed);
    ASSERT_EQ(probe.exit_code, 0) << probe.err;
    const auto probe_updates = probe.events("world_update");
    const std::vector<Target> in_path = {Target{PlaceId::fighter_4_right},
                                         Target{PlaceId::fighter_3}, Target{PlaceId::fighter_2}};
    const std::optional<KillPlan> plan =
        plan_kill(probe_updates, Shooter{PlaceId::fighter_1}, in_path, /*single_kill=*/true);
    ASSERT_TRUE(plan.has_value());

    const std::int64_t fire_ns = between(probe_updates, plan->fire_after);
    const std::string script =
        opening + at(fire_ns) + "\"w\"" + at(fire_ns + 3 * second_ns) + "esc";
    const RunResult fired = run_battle(quick_pace, script, seed);
    ASSERT_EQ(fired.exit_code, 0) << fired.err;
    ASSERT_EQ(fired.count("death"), 1u);
    const auto updates = fired.events("world_update");
    ASSERT_GT(updates.size(), plan->kill_at + 4);
    ASSERT_EQ(updates[plan->kill_at].value("death", false), true);

    // Screenshots spread over the fourth update interval after the death, while
    // the victim is guarded. Writing them takes no virtual time, so this run
    // repeats the one above.
    const std::size_t from = plan->kill_at + 3;
    const std::int64_t start_ns = time_ns(updates[from]);
    const std::int64_t interval_ns = time_ns(updates[from + 1]) - start_ns;
    constexpr int shots = 16;
    std::string shot_items;
    for (int i = 2; i < shots; ++i)
        shot_items +=
            at(start_ns + interval_ns * i / shots) + "shot s" + std::to_string(i) + ".png";
    const RunResult run = run_battle(quick_pace, script + shot_items, seed);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    ASSERT_EQ(time_ns(run.events("world_update")[from]), start_ns);

    const auto& shown = updates[from];
    ASSERT_GT(shown["fighters"][plan->victim - 1]["guard"].get<float>(), 0);
    int white_seen = 0;
    for (int i = 2; i < shots; ++i) {
        SCOPED_TRACE(i);
        const std::optional<Picture> picture =
            read_picture(run.dir / ("s" + std::to_string(i) + ".png"));
        ASSERT_TRUE(picture.has_value());
        const Picture& p = *picture;
        ASSERT_EQ(p.width, 320);
        ASSERT_EQ(p.height, 200);

        // Pads: a white bar 14 pixels either side of the pen point, feet 4 rows lower.
        for (int pad_x : {29, 290, 240, 190}) {
            EXPECT_EQ(p.at(pad_x - 14, 155), 15) << pad_x;
            EXPECT_EQ(p.at(pad_x + 14, 155), 15) << pad_x;
            EXPECT_EQ(p.at(pad_x - 18, 159), 15) << pad_x;
            EXPECT_EQ(p.at(pad_x + 10, 159), 15) << pad_x;
        }
        EXPECT_EQ(p.at(79 - 14, 155), 0);  // fighter 4's left-hand place is empty
        // Top boxes: green frames from x-10 to x+10 on rows 8 to 18.
        for (int box_x : {30, 285, 235, 185}) {
            EXPECT_EQ(p.at(box_x - 10, 8), 2) << box_x;
            EXPECT_EQ(p.at(box_x + 10, 18), 2) << box_x;
        }
        EXPECT_EQ(p.at(79 - 10, 8), 0);
        // Border lines, the arena frame and the pace bar (12.5 ends at x 18).
        for (int y : {6, 158}) {
            EXPECT_EQ(p.at(5, y), 15);
            EXPECT_EQ(p.at(315, y), 15);
        }
        EXPECT_EQ(p.at(100, 5), 15);
        EXPECT_EQ(p.at(100, 160), 15);
        EXPECT_EQ(p.at(5, 3), 15);
        EXPECT_EQ(p.at(17, 3), 15);
        EXPECT_EQ(p.at(18, 3), 0);
        // Pips of fighters 2 to 4, which have used no action: two yellow blocks.
        for (PlaceId id : {PlaceId::fighter_2, PlaceId::fighter_3, PlaceId::fighter_4_right}) {
            const int pip_x = place(id).pip_left_x;
            EXPECT_EQ(p.at(pip_x, 172), 14) << pip_x;
            EXPECT_EQ(p.at(pip_x + 6, 172), 14) << pip_x;
        }
        // Each fighter at its height; only the guarded victim is ever white.
        for (const FighterProbe& f : mode_4_fighters) {
            const int y = int(shown["fighters"][f.slot - 1]["y"].get<float>());
            const int seen = p.at(f.x, y);
            if (f.slot == plan->victim) {
                EXPECT_TRUE(seen == 15 || seen == f.colour) << "fighter " << f.slot << ": " << seen;
                if (seen == 15) ++white_seen;
            } else {
                EXPECT_EQ(seen, f.colour) << "fighter " << f.slot;
            }
        }
    }
    // It is redrawn in colour at the start of every pass and white at its end.
    EXPECT_GT(white_seen, 0);
}

}  // namespace
}  // namespace bkt::e2e
