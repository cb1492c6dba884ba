// The settings file in unusual places: not a regular file, behind links, in a
// folder that takes no new files, mounted over its name, with leftovers of a
// killed save beside it. Each case runs the real program through a battle in
// which "-" makes the pace 13.5, then Esc saves it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>

#include "harness.h"

namespace bkt::e2e {
namespace {

namespace fs = std::filesystem;

// Into the battle, one "-" (pace 12.5 becomes 13.5), Esc; a "k" later ends an
// error report if one is shown instead.
const std::string slower_then_esc =
    "\"n\" enter enter enter enter wait 300ms \"-\" wait 300ms esc wait 1s \"k\"";
const std::string read_failure = "Path/File access error in start-up, reading BKTSav.dat";

std::string contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void put(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Names in `dir` that look like a save's temporary file.
std::vector<std::string> temporary_files(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (name.find(".saving-") != std::string::npos) names.push_back(name);
    }
    return names;
}

// Who runs the program.
enum class Runner {
    plain,
    // Without the right to make files in a folder it cannot write: as root an
    // unprivileged user (root may write anywhere).
    unprivileged,
    // With a file bind-mounted over BKTSav.dat, as a container mounts one file:
    // needs root and a mount namespace of its own.
    with_mounted_file,
};

constexpr const char* setpriv_path = "/usr/bin/setpriv";
constexpr const char* unshare_path = "/usr/bin/unshare";

// The launcher for `runner`, or nothing when this machine cannot provide it.
std::optional<std::vector<std::string>> launcher_for(Runner runner, const fs::path& mounted) {
    switch (runner) {
        case Runner::plain:
            return std::vector<std::string>{};
        case Runner::unprivileged:
            if (geteuid() != 0) return std::vector<std::string>{};
            if (access(setpriv_path, X_OK) != 0) return std::nullopt;
            return std::vector<std::string>{setpriv_path, "--reuid=65534", "--regid=65534",
                                            "--clear-groups"};
        case Runner::with_mounted_file:
            if (geteuid() != 0 || access(unshare_path, X_OK) != 0) return std::nullopt;
            // $0 is the file to mount, "$@" the program and its arguments.
            return std::vector<std::string>{unshare_path,
                                            "--mount",
                                            "--propagation",
                                            "private",
                                            "/bin/sh",
                                            "-c",
                                            "mount --bind \"$0\" BKTSav.dat && exec \"$@\"",
                                            mounted.string()};
    }
    return std::nullopt;
}

// Whether `launcher` can start a program here (a container may forbid
// changing users or mounting).
bool launcher_works(std::vector<std::string> launcher, const fs::path& dir) {
    if (launcher.empty()) return true;
    launcher.push_back("/bin/true");  // then ignores the program's path
    return run_binary({}, dir, "", launcher).exit_code == 0;
}

struct PlaceCase {
    std::string name;
    // Makes BKTSav.dat (and whatever else) in the game's folder `game`; `base`
    // is the folder around it.
    std::function<void(const fs::path& base, const fs::path& game)> prepare;
    Runner runner;
    int exit_code;
    std::string message;  // on standard error; empty: no report
    std::string checked;  // the file whose text is checked, relative to `base`
    std::string text_after;
    bool still_a_link = false;  // game/BKTSav.dat is still a symbolic link afterwards
    bool needs_root = false;    // gives files to user nobody
};

constexpr uid_t nobody = 65534;

void give_to_nobody(const fs::path& path) {
    ASSERT_EQ(::lchown(path.c_str(), nobody, nobody), 0) << path;
}

// A sticky folder anyone may write in, as /tmp, holding a link to a file
// elsewhere that only its owner may reach.
void shared_folder_with_link(const fs::path& base, const fs::path& game) {
    fs::create_directory(base / "keep");
    put(base / "keep" / "pace.dat", "12.5\r\n");
    fs::permissions(base / "keep", fs::perms(0700));
    fs::permissions(game, fs::perms(01777));
    fs::create_symlink("../keep/pace.dat", game / "BKTSav.dat");
}

void PrintTo(const PlaceCase& c, std::ostream* out) {
    *out << c.name;
}

class SettingsFilePlace : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(SettingsFilePlace, ReadsAndSavesOrReportsAndLeavesTheFileSound) {
    const PlaceCase& c = GetParam();
    if (c.needs_root && geteuid() != 0)
        GTEST_SKIP() << "needs root, to give files and links to user nobody";
    const fs::path base = fresh_dir("base");
    const fs::path game = base / "game";
    fs::create_directories(game);
    // The trace file exists beforehand, so the run needs no right to make files.
    put(game / "trace.jsonl", "");
    fs::permissions(game / "trace.jsonl", fs::perms(0666));
    fs::permissions(base, fs::perms(0755));
    c.prepare(base, game);
    if (HasFatalFailure()) return;

    const std::optional<std::vector<std::string>> launcher =
        launcher_for(c.runner, base / "mounted.dat");
    if (!launcher || !launcher_works(*launcher, game)) {
        fs::permissions(game, fs::perms(0755));
        GTEST_SKIP() << "this machine cannot run the program that way";
    }
    const RunResult run = run_binary(
        {"--headless", "--seed", "1", "--trace", "trace.jsonl", "--keys", slower_then_esc}, game,
        "", *launcher);
    fs::permissions(game, fs::perms(0755));

    EXPECT_EQ(run.exit_code, c.exit_code) << run.err;
    if (c.message.empty()) {
        EXPECT_EQ(run.err, "");
    } else {
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
    if (!c.checked.empty()) {
        EXPECT_EQ(contents(base / c.checked), c.text_after);
    }
    EXPECT_EQ(fs::is_symlink(game / "BKTSav.dat"), c.still_a_link);
    EXPECT_EQ(temporary_files(game), std::vector<std::string>{});
    EXPECT_EQ(temporary_files(base), std::vector<std::string>{});
    ASSERT_FALSE(run.events("end").empty());
    EXPECT_EQ(run.events("end").back()["code"], c.exit_code);
    const std::size_t writes = run.exit_code == 0 ? 1 : 0;
    std::size_t written = 0;
    for (const auto& e : run.events("settings")) written += e["op"] == "write" ? 1 : 0;
    EXPECT_EQ(written, writes);
}

const PlaceCase place_cases[] = {
    {"fifo",
     [](const fs::path&, const fs::path& game) {
         ASSERT_EQ(::mkfifo((game / "BKTSav.dat").c_str(), 0644), 0);
     },
     Runner::plain, 1, read_failure, "", "", false},
    {"link_to_dev_zero",
     [](const fs::path&, const fs::path& game) {
         fs::create_symlink("/dev/zero", game / "BKTSav.dat");
     },
     Runner::plain, 1, read_failure, "", "", true},
    {"folder",
     [](const fs::path&, const fs::path& game) { fs::create_directory(game / "BKTSav.dat"); },
     Runner::plain, 1, read_failure, "", "", false},
    {"huge_file",
     [](const fs::path&, const fs::path& game) {
         // 100 MB, nearly all of it a hole: only its start is read.
         put(game / "BKTSav.dat", "12.5\r\n");
         fs::resize_file(game / "BKTSav.dat", 100'000'000);
     },
     Runner::plain, 0, "", "game/BKTSav.dat", "13.5\r\n", false},
    {"link_to_a_file_elsewhere",
     [](const fs::path& base, const fs::path& game) {
         fs::create_directory(base / "keep");
         put(base / "keep" / "pace.dat", "12.5\r\n");
         fs::create_symlink("../keep/pace.dat", game / "BKTSav.dat");
     },
     Runner::plain, 0, "", "keep/pace.dat", "13.5\r\n", true},
    {"chain_of_links",
     [](const fs::path& base, const fs::path& game) {
         fs::create_directory(base / "keep");
         put(base / "keep" / "pace.dat", "12.5\r\n");
         fs::create_symlink("pace.dat", base / "keep" / "current");
         fs::create_symlink(base / "keep" / "current", game / "BKTSav.dat");
     },
     Runner::plain, 0, "", "keep/pace.dat", "13.5\r\n", true},
    {"link_loop",
     [](const fs::path&, const fs::path& game) {
         fs::create_symlink("other", game / "BKTSav.dat");
         fs::create_symlink("BKTSav.dat", game / "other");
     },
     Runner::plain, 1, read_failure, "", "", true},
    {"writable_file_in_a_folder_that_is_not",
     [](const fs::path&, const fs::path& game) {
         put(game / "BKTSav.dat", "12.5 and a longer tail\r\n");
         fs::permissions(game / "BKTSav.dat", fs::perms(0666));
         fs::permissions(game, fs::perms(0555));
     },
     Runner::unprivileged, 0, "", "game/BKTSav.dat", "13.5\r\n", false},
    {"file_mounted_over_the_name",
     [](const fs::path& base, const fs::path& game) {
         put(base / "mounted.dat", "12.5 and a longer tail\r\n");
         put(game / "BKTSav.dat", "0\r\n");  // hidden by the mount
     },
     Runner::with_mounted_file, 0, "", "mounted.dat", "13.5\r\n", false},
    // The rename would ignore the file's mode: the save looks at it first.
    {"read_only_file_of_the_player",
     [](const fs::path&, const fs::path& game) {
         put(game / "BKTSav.dat", "12.5\r\n");
         fs::permissions(game / "BKTSav.dat", fs::perms(0444));
         give_to_nobody(game / "BKTSav.dat");
         give_to_nobody(game);
     },
     Runner::unprivileged, 1, "Permission denied in save-and-exit, writing BKTSav.dat",
     "game/BKTSav.dat", "12.5\r\n", false, true},
    {"roots_file_in_the_players_folder",
     [](const fs::path&, const fs::path& game) {
         put(game / "BKTSav.dat", "12.5\r\n");
         fs::permissions(game / "BKTSav.dat", fs::perms(0644));
         give_to_nobody(game);
     },
     Runner::unprivileged, 1, "Permission denied in save-and-exit, writing BKTSav.dat",
     "game/BKTSav.dat", "12.5\r\n", false, true},
    // Root plays there; the link is another user's: it is not followed.
    {"another_users_link_in_a_sticky_folder",
     [](const fs::path& base, const fs::path& game) {
         shared_folder_with_link(base, game);
         give_to_nobody(game / "BKTSav.dat");
     },
     Runner::plain, 1, "Permission denied in start-up, reading BKTSav.dat", "keep/pace.dat",
     "12.5\r\n", true, true},
    {"own_link_in_a_sticky_folder", shared_folder_with_link, Runner::plain, 0, "", "keep/pace.dat",
     "13.5\r\n", true, true},
    {"folder_owners_link_in_a_sticky_folder",
     [](const fs::path& base, const fs::path& game) {
         shared_folder_with_link(base, game);
         give_to_nobody(game / "BKTSav.dat");
         give_to_nobody(game);
     },
     Runner::plain, 0, "", "keep/pace.dat", "13.5\r\n", true, true},
};

INSTANTIATE_TEST_SUITE_P(Table, SettingsFilePlace, ::testing::ValuesIn(place_cases),
                         [](const auto& info) { return info.param.name; });

TEST(SettingsFileLeftovers, StaleTemporaryFilesOfASaveAreRemovedAtStartUp) {
    const fs::path game = fresh_dir("game");
    put(game / "BKTSav.dat", "12.5\r\n");
    const auto age = [&](const std::string& name, std::chrono::seconds old) {
        fs::last_write_time(game / name, fs::file_time_type::clock::now() - old);
    };
    struct Leftover {
        std::string name;
        std::chrono::seconds age;
        bool removed;
    };
    const Leftover leftovers[] = {
        {"BKTSav.dat.saving-a1B2c3", std::chrono::seconds(120), true},
        {"BKTSav.dat.saving-Zz9900", std::chrono::hours(48), true},
        {"BKTSav.dat.saving-young1", std::chrono::seconds(5), false},  // a save going on now
        {"BKTSav.dat.saving-abc", std::chrono::seconds(120), false},   // not our name
        {"BKTSav.dat.a1B2c3", std::chrono::seconds(120), false},
        {"Other.dat.saving-a1B2c3", std::chrono::seconds(120), false},
        {"BKTSav.dat.saving-a1B2c3.txt", std::chrono::seconds(120), false},
    };
    for (const Leftover& leftover : leftovers) {
        put(game / leftover.name, "9\r\n");
        age(leftover.name, leftover.age);
    }
    // Our name, but a folder and a link (whose target must stay too).
    fs::create_directory(game / "BKTSav.dat.saving-folder");
    age("BKTSav.dat.saving-folder", std::chrono::seconds(120));
    put(game / "precious.txt", "keep me");
    fs::create_symlink("precious.txt", game / "BKTSav.dat.saving-link99");

    const RunResult run = run_binary(
        {"--headless", "--seed", "1", "--trace", "trace.jsonl", "--keys", slower_then_esc}, game);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(contents(game / "BKTSav.dat"), "13.5\r\n");
    for (const Leftover& leftover : leftovers)
        EXPECT_EQ(fs::exists(game / leftover.name), !leftover.removed) << leftover.name;
    EXPECT_TRUE(fs::is_directory(game / "BKTSav.dat.saving-folder"));
    EXPECT_TRUE(fs::is_symlink(game / "BKTSav.dat.saving-link99"));
    EXPECT_EQ(contents(game / "precious.txt"), "keep me");
}

TEST(SettingsFileLeftovers, StaleTemporaryFilesAreLookedForBesideTheLinkTarget) {
    const fs::path base = fresh_dir("base");
    fs::create_directories(base / "game");
    fs::create_directories(base / "keep");
    put(base / "keep" / "pace.dat", "12.5\r\n");
    fs::create_symlink("../keep/pace.dat", base / "game" / "BKTSav.dat");
    const fs::path stale = base / "keep" / "pace.dat.saving-Q1w2E3";
    put(stale, "9\r\n");
    fs::last_write_time(stale, fs::file_time_type::clock::now() - std::chrono::minutes(5));

    const RunResult run =
        run_binary({"--headless", "--seed", "1", "--keys", slower_then_esc}, base / "game");
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(contents(base / "keep" / "pace.dat"), "13.5\r\n");
    EXPECT_FALSE(fs::exists(stale));
}

}  // namespace
}  // namespace bkt::e2e
