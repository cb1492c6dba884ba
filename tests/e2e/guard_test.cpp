// The guard: whole runs of the real program whose trace and screenshots must not
// change by a byte or a pixel. Each run's files are hashed and compared with
// tests/e2e/guard/references.txt. On a mismatch the actual file is copied to
// guard-actual/<run>/ beside the run folders in the build folder and named in the failure, beside
// the run's actual reference lines, so a change can be looked at and, when it is meant, taken over.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "flow_support.h"
#include "harness.h"

namespace bkt::e2e {
namespace {

namespace fs = std::filesystem;

const fs::path guard_folder = fs::path(BKT_SOURCE_DIR) / "tests" / "e2e" / "guard";

struct GuardRun {
    std::string name;  // the script is guard/<name>.keys
    std::string settings;
    std::uint64_t seed;
    std::vector<std::string> screenshots;
    std::vector<std::string> stages_seen;  // what the run must reach, so it stays a guard
    std::set<float> match_modes;
    std::size_t deaths;
};

const GuardRun guard_runs[] = {
    {"calibration_mode1_credits",
     "0\r\n",
     5,
     {"calibration.png", "title.png", "menu.png", "battle_start.png", "banner.png", "credits.png"},
     {"calibration", "title_screen", "setup_menu", "frame_loop", "winner_banner", "play_again",
      "credits_screen", "save_and_exit"},
     {1},
     1},
    {"mode2_mode3_play_again",
     "40\r\n",
     5,
     {"mode2.png", "mode2_late.png", "mode3.png", "mode3_late.png"},
     {"frame_loop", "winner_banner", "play_again", "setup_menu", "save_and_exit"},
     {2, 3},
     4},
    {"mode4_reset",
     "40\r\n",
     5,
     {"mode4.png", "mode4_late.png", "reset_menu.png", "mode3.png"},
     {"frame_loop", "setup_menu", "save_and_exit"},
     {4, 3},
     5},
};

void PrintTo(const GuardRun& run, std::ostream* out) {
    *out << run.name;
}

// FNV-1a, 64 bits: enough to tell any change from none.
class Hash {
  public:
    void add(const void* data, std::size_t size) {
        const auto* bytes = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < size; ++i) value_ = (value_ ^ bytes[i]) * 0x100000001b3ULL;
    }
    std::string text() const {
        char out[17];
        std::snprintf(out, sizeof out, "%016llx", static_cast<unsigned long long>(value_));
        return out;
    }

  private:
    std::uint64_t value_ = 0xcbf29ce484222325ULL;
};

std::string hash_of_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    Hash hash;
    hash.add(bytes.str().data(), bytes.str().size());
    return hash.text();
}

// Screenshots are compared by their pixels, not by the PNG encoder's bytes.
std::string hash_of_picture(const fs::path& path) {
    const std::optional<flow::Picture> picture = flow::read_png(path);
    if (!picture) return "unreadable";
    Hash hash;
    hash.add(&picture->width, sizeof picture->width);
    hash.add(&picture->height, sizeof picture->height);
    hash.add(picture->rgb.data(), picture->rgb.size());
    return hash.text();
}

// "<run>/<file> <hash>" per line.
std::map<std::string, std::string> read_references() {
    std::map<std::string, std::string> references;
    std::ifstream in(guard_folder / "references.txt");
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string item, hash;
        fields >> item >> hash;
        references[item] = hash;
    }
    return references;
}

// Beside the run folders of the build under test.
fs::path actual_folder(const fs::path& run_dir) {
    return run_dir.parent_path() / "guard-actual";
}

// Compares one file's hash with its reference; a changed file is kept in the
// build folder. Returns the reference line for the actual file.
std::string expect_unchanged(const GuardRun& run, const fs::path& run_dir, const std::string& file,
                             const std::string& hash) {
    static const std::map<std::string, std::string> references = read_references();
    const std::string item = run.name + "/" + file;
    const auto reference = references.find(item);
    const std::string expected = reference == references.end() ? "missing" : reference->second;
    if (hash != expected) {
        const fs::path kept = actual_folder(run_dir) / run.name / file;
        fs::create_directories(kept.parent_path());
        fs::copy_file(run_dir / file, kept, fs::copy_options::overwrite_existing);
        ADD_FAILURE() << item << " changed: hash " << hash << ", reference " << expected
                      << "\n  actual file: " << kept.string();
    }
    return item + " " + hash + "\n";
}

class Guard : public ::testing::TestWithParam<GuardRun> {};

TEST_P(Guard, TraceAndScreenshotsAreUnchanged) {
    const GuardRun& run = GetParam();
    const fs::path dir = fresh_dir(run.name);
    std::ofstream(dir / "BKTSav.dat", std::ios::binary) << run.settings;
    const RunResult result =
        run_binary({"--headless", "--seed", std::to_string(run.seed), "--trace", "trace.jsonl",
                    "--script", (guard_folder / (run.name + ".keys")).string()},
                   dir);
    ASSERT_EQ(result.exit_code, 0) << result.err;

    // The run still reaches what it is meant to guard.
    const std::vector<std::string> stages = result.stages();
    for (const std::string& stage : run.stages_seen)
        EXPECT_NE(std::find(stages.begin(), stages.end(), stage), stages.end()) << stage;
    std::set<float> modes;
    bool guarded = false;
    for (const auto& update : result.events("world_update")) {
        modes.insert(update.at("match_mode").get<float>());
        for (const auto& fighter : update.at("fighters"))
            guarded = guarded || fighter.at("guard").get<float>() > 0;
    }
    EXPECT_EQ(modes, run.match_modes);
    EXPECT_TRUE(guarded);
    EXPECT_EQ(result.count("death"), run.deaths);

    std::string actual_lines =
        expect_unchanged(run, dir, "trace.jsonl", hash_of_file(dir / "trace.jsonl"));
    for (const std::string& shot : run.screenshots)
        actual_lines += expect_unchanged(run, dir, shot, hash_of_picture(dir / shot));
    if (::testing::Test::HasFailure()) {
        const fs::path lines_path = actual_folder(dir) / run.name / "references.txt";
        fs::create_directories(lines_path.parent_path());
        std::ofstream(lines_path) << actual_lines;
        ADD_FAILURE() << "this run's actual reference lines: " << lines_path.string();
    }
}

INSTANTIATE_TEST_SUITE_P(Runs, Guard, ::testing::ValuesIn(guard_runs),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace bkt::e2e
