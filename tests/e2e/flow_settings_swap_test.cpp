// The settings file changed under the running game: the save goes only where
// the read went. The game plays a battle in which "-" makes the pace 13.5;
// the test then changes what BKTSav.dat leads to and ends the game with
// SIGTERM, which saves. Also the file on a file system that is read-only or
// full.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>

#include "harness.h"
#include "running_program.h"

namespace bkt::e2e {
namespace {

namespace fs = std::filesystem;

constexpr uid_t nobody = 65534;

void put(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// A link `name` to `target` that belongs to user nobody, as if they made it.
void plant_link_of_nobody(const fs::path& target, const fs::path& name) {
    fs::create_symlink(target, name);
    ASSERT_EQ(::lchown(name.c_str(), nobody, nobody), 0);
}

struct SwapCase {
    std::string name;
    bool needs_root;
    // Makes BKTSav.dat and what is around it in `game`, inside `base`.
    std::function<void(const fs::path& base, const fs::path& game)> prepare;
    // Changes what BKTSav.dat leads to while the game runs.
    std::function<void(const fs::path& base, const fs::path& game)> swap;
    int exit_code;
    std::string message;  // on standard error; empty: none
    // Files (relative to base) and their texts afterwards.
    std::vector<std::pair<std::string, std::string>> files_after;
};

void PrintTo(const SwapCase& c, std::ostream* out) {
    *out << c.name;
}

const std::string refused_save = " in save-and-exit, writing BKTSav.dat";

const SwapCase swap_cases[] = {
    {"nothing_changes",
     false,
     [](const fs::path&, const fs::path& game) { put(game / "BKTSav.dat", "12.5\r\n"); },
     [](const fs::path&, const fs::path&) {},
     0,
     "",
     {{"game/BKTSav.dat", "13.5\r\n"}}},
    {"the_link_is_pointed_at_another_file",
     false,
     [](const fs::path& base, const fs::path& game) {
         put(base / "a.dat", "12.5\r\n");
         put(base / "b.dat", "99\r\n");
         fs::create_symlink("../a.dat", game / "BKTSav.dat");
     },
     [](const fs::path&, const fs::path& game) {
         fs::remove(game / "BKTSav.dat");
         fs::create_symlink("../b.dat", game / "BKTSav.dat");
     },
     1,
     "Path/File access error" + refused_save,
     {{"a.dat", "12.5\r\n"}, {"b.dat", "99\r\n"}}},
    {"the_file_is_replaced_by_a_link",
     false,
     [](const fs::path& base, const fs::path& game) {
         put(game / "BKTSav.dat", "12.5\r\n");
         put(base / "other.dat", "99\r\n");
     },
     [](const fs::path&, const fs::path& game) {
         fs::remove(game / "BKTSav.dat");
         fs::create_symlink("../other.dat", game / "BKTSav.dat");
     },
     1,
     "Path/File access error" + refused_save,
     {{"other.dat", "99\r\n"}}},
    // Root plays in a shared sticky folder holding another user's file; that
    // user puts a link to a file only root may reach in its place.
    {"another_users_link_in_a_sticky_folder",
     true,
     [](const fs::path& base, const fs::path& game) {
         fs::create_directory(base / "secret");
         fs::permissions(base / "secret", fs::perms(0700));
         put(base / "secret" / "pace.dat", "99\r\n");
         fs::permissions(game, fs::perms(01777));
         put(game / "BKTSav.dat", "12.5\r\n");
         ASSERT_EQ(::chown((game / "BKTSav.dat").c_str(), nobody, nobody), 0);
     },
     [](const fs::path& base, const fs::path& game) {
         fs::remove(game / "BKTSav.dat");
         plant_link_of_nobody(base / "secret" / "pace.dat", game / "BKTSav.dat");
     },
     1,
     "Permission denied" + refused_save,
     {{"secret/pace.dat", "99\r\n"}}},
};

class SettingsFileSwapped : public ::testing::TestWithParam<SwapCase> {};

TEST_P(SettingsFileSwapped, TheSaveGoesOnlyWhereTheReadWent) {
    const SwapCase& c = GetParam();
    if (c.needs_root && ::geteuid() != 0)
        GTEST_SKIP() << "needs root, to give the file and the link to another user";
    const fs::path base = fresh_dir("swap");
    const fs::path game = base / "game";
    fs::create_directories(game);
    c.prepare(base, game);
    if (::testing::Test::HasFatalFailure()) return;

    RunningProgram program(slower_battle_args, game);
    ASSERT_GT(program.pid(), 0);
    ASSERT_TRUE(wait_until([&] { return shows_the_slower_pace(game); }))
        << "the battle never showed the slower pace";
    c.swap(base, game);
    if (::testing::Test::HasFatalFailure()) return;
    ::kill(program.pid(), SIGTERM);

    EXPECT_EQ(program.wait(), c.exit_code);
    const std::string err = file_text(game / ".stderr");
    if (c.message.empty()) {
        EXPECT_EQ(err, "");
    } else {
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
    }
    for (const auto& [name, text] : c.files_after) EXPECT_EQ(file_text(base / name), text) << name;
    for (const auto& entry : fs::directory_iterator(game))
        EXPECT_EQ(entry.path().filename().string().find(".saving-"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Table, SettingsFileSwapped, ::testing::ValuesIn(swap_cases),
                         [](const auto& info) { return info.param.name; });

TEST(SettingsFilePlanted, ARecordingKeepsNoTextOfAFileBehindARefusedLink) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to give a link to another user";
    const fs::path base = fresh_dir("planted");
    const fs::path game = base / "game";
    fs::create_directories(base / "secret");
    fs::create_directories(game);
    fs::permissions(base / "secret", fs::perms(0700));
    put(base / "secret" / "pace.dat", "4242.5 root's own words\r\n");
    fs::permissions(game, fs::perms(01777));
    plant_link_of_nobody(base / "secret" / "pace.dat", game / "BKTSav.dat");

    const RunResult run = run_binary(
        {"--headless", "--seed", "1", "--record", "run.rec", "--keys", "\"n\" enter wait 1s \"k\""},
        game);
    fs::permissions(game, fs::perms(0755));
    EXPECT_EQ(run.exit_code, 1) << run.err;
    EXPECT_NE(run.err.find("Permission denied in start-up, reading BKTSav.dat"), std::string::npos)
        << run.err;
    const std::string recording = file_text(game / "run.rec");
    EXPECT_NE(recording.find("settings error \"Permission denied\""), std::string::npos)
        << recording;
    EXPECT_EQ(recording.find("4242"), std::string::npos) << recording;
    EXPECT_EQ(recording.find("root's own words"), std::string::npos) << recording;
}

// BKTSav.dat on a file system that will not take the save as usual, set up
// in a mount namespace of this test's process (each test runs as a process of
// its own).
struct FileSystemCase {
    std::string name;
    // Makes BKTSav.dat in `game` and mounts what the case needs.
    std::function<void(const fs::path& game)> prepare;
    int exit_code;
    std::string message;
    std::string after;
};

void PrintTo(const FileSystemCase& c, std::ostream* out) {
    *out << c.name;
}

// Writes until the file system has no room left.
void fill_up(const fs::path& game) {
    std::ofstream filler(game / "filler", std::ios::binary);
    const std::string block(4096, 'x');
    for (int i = 0; i < 4096 && filler.write(block.data(), block.size()); ++i) filler.flush();
}

const FileSystemCase file_system_cases[] = {
    // The file alone is read-only, so new files could still be made beside it.
    {"read_only",
     [](const fs::path& game) {
         const fs::path file = game / "BKTSav.dat";
         put(file, "12.5\r\n");
         ASSERT_EQ(::mount(file.c_str(), file.c_str(), nullptr, MS_BIND, nullptr), 0);
         ASSERT_EQ(
             ::mount(nullptr, file.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr), 0);
     },
     1, "Read-only file system" + refused_save, "12.5\r\n"},
    // No room for a second copy, but the old file's own space takes the line.
    {"full",
     [](const fs::path& game) {
         ASSERT_EQ(::mount("tmpfs", game.c_str(), "tmpfs", 0, "size=64k"), 0);
         put(game / "BKTSav.dat", "12.5 and a longer tail\r\n");
         put(game / ".stdout", "");  // the run's outputs, made while there is room
         put(game / ".stderr", "");
         fill_up(game);
     },
     0, "", "13.5\r\n"},
};

class SettingsFileSystem : public ::testing::TestWithParam<FileSystemCase> {};

TEST_P(SettingsFileSystem, TheSaveSaysWhatStoppedItOrFindsRoom) {
    const FileSystemCase& c = GetParam();
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to mount file systems";
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        GTEST_SKIP() << "cannot make a mount namespace here";
    const fs::path base = fresh_dir("file-system");
    const fs::path game = base / "game";
    fs::create_directories(game);
    c.prepare(game);
    if (::testing::Test::HasFatalFailure()) return;

    const RunResult run = run_binary(
        {"--headless", "--seed", "1", "--trace", (base / "trace.jsonl").string(), "--keys",
         "\"n\" enter enter enter enter wait 300ms \"-\" wait 300ms "
         "esc wait 1s \"k\""},
        game, Launch{"/dev/null", false, {}});
    EXPECT_EQ(run.exit_code, c.exit_code) << run.err;
    if (c.message.empty()) {
        EXPECT_EQ(run.err, "");
    } else {
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
    EXPECT_EQ(file_text(game / "BKTSav.dat"), c.after);
    for (const auto& entry : fs::directory_iterator(game))
        EXPECT_EQ(entry.path().filename().string().find(".saving-"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Table, SettingsFileSystem, ::testing::ValuesIn(file_system_cases),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace bkt::e2e
