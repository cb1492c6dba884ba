// When the tests run against another build of the game (BKT_RUNNER, e.g. the
// WebAssembly runner under node), that build must leave exactly the bytes the
// native binary leaves: the trace with every real number in it, the text
// dumps, the settings file and the sound, and the same pixels.
#include <gtest/gtest.h>

#include <png.h>

#include <cstdlib>
#include <fstream>

#include "harness.h"

namespace bkt::e2e {
namespace {

// An empty BKT_RUNNER counts the same as an unset one, so clearing the variable is enough to skip
// the tests below.
bool another_runner_is_under_test() {
    const char* runner = std::getenv("BKT_RUNNER");
    return runner != nullptr && *runner != '\0';
}

// Decodes a picture to plain RGB bytes, so two PNG files that are compressed differently still
// compare equal when their pixels do. A file that cannot be opened or decoded gives nullopt, which
// the caller turns into a failure.
std::optional<std::vector<std::uint8_t>> png_rgb(const std::filesystem::path& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return std::nullopt;
    image.format = PNG_FORMAT_RGB;
    std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(image));
    const bool read = png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) != 0;
    // The result is kept in `read` first, so the image is released whether or not the decoding
    // worked.
    png_image_free(&image);
    if (!read) return std::nullopt;
    // The size goes in front as two bytes each for width and height, high byte first: 320 by 200
    // becomes 1, 64, 0, 200. Without it, a one-coloured 320 by 200 picture would equal a 200 by
    // 320 one.
    rgb.insert(rgb.begin(), {std::uint8_t(image.width >> 8), std::uint8_t(image.width),
                             std::uint8_t(image.height >> 8), std::uint8_t(image.height)});
    return rgb;
}

// One run to be made with both builds, and the files it leaves that must match. The names in both
// lists are relative to the run's own folder and must be files that `args` or the key script
// really writes, as a missing one fails the test.
struct ParityCase {
    const char* name;
    std::string settings;
    std::vector<std::string> args;
    std::vector<std::string> byte_files;     // compared byte for byte
    std::vector<std::string> picture_files;  // compared pixel for pixel
    // Guards against two builds that agree only because both runs ended before the battle.
    std::size_t least_world_updates;
};

// GoogleTest finds this by argument type and shows the case's name in its messages instead of the
// bytes of the struct.
void PrintTo(const ParityCase& c, std::ostream* out) {
    *out << c.name;
}

class BuildParity : public ::testing::TestWithParam<ParityCase> {};

// Makes the same run twice, first with the native build, whose results serve as the expected
// values, then with the build under test. No expected output is stored, so a change to the game
// needs no update here as long as both builds change alike.
TEST_P(BuildParity, TheOtherBuildLeavesTheSameFiles) {
    if (!another_runner_is_under_test()) GTEST_SKIP() << "BKT_RUNNER names no other build";
    const ParityCase& c = GetParam();
    std::vector<std::string> args = {"--headless", "--trace", "trace.jsonl"};
    args.insert(args.end(), c.args.begin(), c.args.end());

    // Each build gets its own folder because both use the same relative file names; in a shared
    // one the second run would start from the settings the first had saved and overwrite its
    // trace.
    const std::filesystem::path native_dir = fresh_dir(std::string(c.name) + "-native");
    const std::filesystem::path other_dir = fresh_dir(std::string(c.name) + "-other");
    // The unnamed stream closes at the end of the statement, so the text is on disk before the
    // game starts. Binary mode keeps the "\r\n" as written.
    std::ofstream(native_dir / "BKTSav.dat", std::ios::binary) << c.settings;
    std::ofstream(other_dir / "BKTSav.dat", std::ios::binary) << c.settings;
    const RunResult native = run_command(native_command(), args, native_dir);
    const RunResult other = run_command(runner_command(), args, other_dir);

    EXPECT_EQ(other.exit_code, native.exit_code);
    EXPECT_EQ(other.out, native.out);
    EXPECT_EQ(other.err, native.err);
    ASSERT_GE(native.count("world_update"), c.least_world_updates) << "the run misses the battle";
    // Both files must exist before they are compared, or two missing ones would count as equal.
    // The comparison sits inside EXPECT_TRUE so that a failure prints the file's name and not a
    // whole trace or sound file.
    for (const std::string& name : c.byte_files) {
        const std::optional<std::string> expected = native.file(name);
        ASSERT_TRUE(expected) << name;
        const std::optional<std::string> actual = other.file(name);
        ASSERT_TRUE(actual) << name;
        EXPECT_TRUE(*actual == *expected) << name << " differs";
    }
    for (const std::string& name : c.picture_files) {
        const auto expected = png_rgb(native_dir / name);
        ASSERT_TRUE(expected) << name;
        const auto actual = png_rgb(other_dir / name);
        ASSERT_TRUE(actual) << name;
        EXPECT_TRUE(*actual == *expected) << name << " differs";
    }
}

// The first run measures the pace, with sound: reals in every part of the
// trace, the tones, the pace saved with a changed value.
const std::string calibrated_battle =
    "\"y\" enter wait 3s text title.txt shot title.png enter wait 1s "
    "down down down right enter wait 1s shot banner.png enter "
    "wait 2s \"1dpq\" wait 3s \"w k\" wait 5s \"cl\" wait 4s \"-\" wait 2s "
    "\"w k w\" wait 5s text battle.txt shot battle.png \"+\" \"-\" \"-\" wait 3s esc";

// Typed numbers of every kind where the game reads one: the title and the
// battle's " Push Enter" ask again until a line is taken.
const std::string typed_numbers =
    "\"n\" enter wait 2s \"1D400\" enter \"7,5\" enter \"1.5e3\" enter wait 1s enter wait 1s "
    "\"99999\" enter \"1e-400\" enter \"-0.000001\" enter wait 5s text end.txt shot end.png";

// Both cases fix the seed, so the two builds play the same battle. The second reads its pace from
// a text with a leading blank, an exponent and a second field after a comma. Its script has no
// esc; its waits add up to 9 s, which leaves room for the last dumps before the 12 s limit.
INSTANTIATE_TEST_SUITE_P(Runs, BuildParity,
                         ::testing::Values(ParityCase{"calibrated_mode_4_battle",
                                                      "0\r\n",
                                                      {"--seed", "11", "--wav", "sound.wav",
                                                       "--keys", calibrated_battle},
                                                      {"trace.jsonl", "title.txt", "battle.txt",
                                                       "BKTSav.dat", "sound.wav"},
                                                      {"title.png", "banner.png", "battle.png"},
                                                      500},
                                           ParityCase{
                                               "odd_settings_text_and_typed_numbers",
                                               " 1.63799995E+2 , 7\r\n",
                                               {"--seed", "5", "--keys", typed_numbers,
                                                "--screenshot", "last.png", "--max-time", "12"},
                                               {"trace.jsonl", "end.txt", "BKTSav.dat"},
                                               {"end.png", "last.png"},
                                               100}));

// The pace as read from settings texts at the edges of single precision.
class SettingsParity : public ::testing::TestWithParam<const char*> {};

// Goes no further than the title, since the pace shows in the trace as soon as the settings are
// read. It does not say what the pace should be, only that both builds agree.
TEST_P(SettingsParity, TheOtherBuildReadsTheSamePace) {
    if (!another_runner_is_under_test()) GTEST_SKIP() << "BKT_RUNNER names no other build";
    const std::vector<std::string> args = {
        "--headless", "--trace", "trace.jsonl", "--keys", "\"n\" enter wait 1s", "--max-time", "3"};
    const std::filesystem::path native_dir = fresh_dir("native");
    const std::filesystem::path other_dir = fresh_dir("other");
    std::ofstream(native_dir / "BKTSav.dat", std::ios::binary) << GetParam();
    std::ofstream(other_dir / "BKTSav.dat", std::ios::binary) << GetParam();
    const RunResult native = run_command(native_command(), args, native_dir);
    const RunResult other = run_command(runner_command(), args, other_dir);
    EXPECT_EQ(other.exit_code, native.exit_code);
    EXPECT_EQ(other.file("trace.jsonl"), native.file("trace.jsonl"));
    // Two traces that both lack the settings event would also be equal, so the event itself is
    // asked for.
    ASSERT_FALSE(native.events("settings").empty()) << GetParam();
}

// In single precision 1e-50 rounds to 0, 1.4e-45 to the smallest number above 0, and 3.4028235E+38
// to the largest finite one, while 3.4028236E+38 lies just past the point where rounding
// overflows. -7.25D1 is -72.5 with a D exponent. 2.5000001 rounds to 2.5, as the next number up is
// about 2.4e-7 away.
INSTANTIATE_TEST_SUITE_P(Texts, SettingsParity,
                         ::testing::Values("163.8\r\n", "1e-50\r\n", "1.4e-45\r\n",
                                           "3.4028235E+38\r\n", "3.4028236E+38\r\n",
                                           "12345678901234567890123\r\n", "-7.25D1\r\n",
                                           "0.1000000000000000055511151231257827\r\n",
                                           "2.5000001\r\n"));

// The other build under test is the one without a window backend.
TEST(WindowlessBuild, AskingForAWindowEndsWithAClearError) {
    if (!another_runner_is_under_test()) GTEST_SKIP() << "BKT_RUNNER names no other build";
    const std::filesystem::path dir = fresh_dir("run");
    std::ofstream(dir / "BKTSav.dat", std::ios::binary) << "12.5\r\n";
    // Leaving out --headless is what asks for a window here.
    const RunResult run = run_command(runner_command(), {"--keys", "\"n\" enter"}, dir);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_NE(run.err.find("no window; run it with --headless"), std::string::npos) << run.err;
    // The failed start must leave the player's saved pace as it was.
    EXPECT_EQ(run.file("BKTSav.dat"), "12.5\r\n");
}

}  // namespace
}  // namespace bkt::e2e
