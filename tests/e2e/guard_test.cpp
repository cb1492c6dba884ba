// The guard: whole runs of the real program whose trace and screenshots must not
// change by a byte or a pixel. Each run's files are hashed and compared with
// tests/e2e/guard/references.txt. On a mismatch the failure says where:
// the trace's first differing line with its number (tests/e2e/guard/<run>/
// trace_lines.txt holds a hash of each line), or a picture's differing pixels
// (the expected pictures are tests/e2e/guard/<run>/<shot>.png). The actual
// file is copied to guard-actual/<run>/ beside the run folders in the build
// folder, a changed picture beside a copy of the expected one, together with
// the run's actual reference lines, so a change can be looked at and, when it
// is meant, taken over.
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

std::vector<std::string> read_lines(const fs::path& path) {
    std::vector<std::string> lines;
    std::ifstream in(path, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

// A short hash per trace line, enough to find the first line that changed
// (the whole file's hash is what decides).
std::string hash_of_line(const std::string& line) {
    Hash hash;
    hash.add(line.data(), line.size());
    constexpr std::size_t line_hash_chars = 8;
    return hash.text().substr(16 - line_hash_chars);
}

std::vector<std::string> line_hashes(const std::vector<std::string>& lines) {
    std::vector<std::string> hashes;
    for (const std::string& line : lines) hashes.push_back(hash_of_line(line));
    return hashes;
}

std::string shortened(const std::string& line) {
    constexpr std::size_t shown_chars = 600;
    return line.size() <= shown_chars ? line : line.substr(0, shown_chars) + " ...";
}

// Where the actual trace first leaves the expected one, by the lines' hashes.
std::string first_trace_difference(const std::vector<std::string>& actual,
                                   const std::vector<std::string>& expected_hashes) {
    std::size_t index = 0;
    while (index < actual.size() && index < expected_hashes.size() &&
           hash_of_line(actual[index]) == expected_hashes[index])
        ++index;
    std::ostringstream out;
    if (index == actual.size() && index == expected_hashes.size())
        return "every line matches trace_lines.txt: the line endings differ, or the line hashes "
               "are out of date";
    if (index == actual.size()) {
        out << "the actual trace ends after " << actual.size() << " lines, the expected one has "
            << expected_hashes.size();
    } else {
        out << "first differing line: index " << index << " (line " << index + 1 << " of "
            << actual.size() << "; the expected trace has " << expected_hashes.size() << ")"
            << "\n  actual: " << shortened(actual[index]);
    }
    if (index > 0) out << "\n  line before, the same in both: " << shortened(actual[index - 1]);
    return out.str();
}

// How two pictures differ: their sizes, or how many pixels and the first.
std::string picture_difference(const fs::path& expected_path, const fs::path& actual_path) {
    const std::optional<flow::Picture> expected = flow::read_png(expected_path);
    const std::optional<flow::Picture> actual = flow::read_png(actual_path);
    if (!expected) return "no expected picture " + expected_path.string();
    if (!actual) return "the actual picture is unreadable";
    std::ostringstream out;
    if (expected->width != actual->width || expected->height != actual->height) {
        out << "size " << actual->width << "x" << actual->height << ", expected " << expected->width
            << "x" << expected->height;
        return out.str();
    }
    std::size_t differing = 0;
    int first_x = -1, first_y = -1;
    for (int y = 0; y < actual->height; ++y)
        for (int x = 0; x < actual->width; ++x)
            if (actual->at(x, y) != expected->at(x, y) && differing++ == 0) {
                first_x = x;
                first_y = y;
            }
    if (differing == 0)
        return "the same pixels as the expected picture: its reference is out of date";
    char colours[64];
    std::snprintf(colours, sizeof colours, "#%06x, expected #%06x",
                  unsigned(actual->at(first_x, first_y)), unsigned(expected->at(first_x, first_y)));
    out << differing << " pixels differ, the first at x " << first_x << ", y " << first_y << ": "
        << colours;
    return out.str();
}

// Beside the run folders of the build under test.
fs::path actual_folder(const fs::path& run_dir) {
    return run_dir.parent_path() / "guard-actual";
}

fs::path kept_path(const GuardRun& run, const fs::path& run_dir, const std::string& file) {
    const fs::path kept = actual_folder(run_dir) / run.name / file;
    fs::create_directories(kept.parent_path());
    return kept;
}

std::string reference_of(const std::string& item) {
    static const std::map<std::string, std::string> references = read_references();
    const auto reference = references.find(item);
    return reference == references.end() ? "missing" : reference->second;
}

// The trace's hash against its reference, and its lines against the line
// hashes (which must agree with the reference). A changed trace is kept in
// the build folder. Returns the reference line for the actual trace.
std::string expect_trace_unchanged(const GuardRun& run, const fs::path& run_dir) {
    const std::string item = run.name + "/trace.jsonl";
    const std::string hash = hash_of_file(run_dir / "trace.jsonl");
    const std::string expected = reference_of(item);
    const std::vector<std::string> lines = read_lines(run_dir / "trace.jsonl");
    const fs::path hashes_path = guard_folder / run.name / "trace_lines.txt";
    const std::vector<std::string> expected_hashes = read_lines(hashes_path);
    const std::vector<std::string> actual_hashes = line_hashes(lines);
    if (hash != expected || actual_hashes != expected_hashes) {
        const fs::path kept = kept_path(run, run_dir, "trace.jsonl");
        fs::copy_file(run_dir / "trace.jsonl", kept, fs::copy_options::overwrite_existing);
        std::ofstream kept_hashes(kept_path(run, run_dir, "trace_lines.txt"), std::ios::binary);
        for (const std::string& line_hash : actual_hashes) kept_hashes << line_hash << "\n";
        if (hash != expected)
            ADD_FAILURE() << item << " changed: hash " << hash << ", reference " << expected
                          << "\n  " << first_trace_difference(lines, expected_hashes)
                          << "\n  actual file: " << kept.string();
        else
            ADD_FAILURE() << hashes_path.string() << " does not match " << item
                          << "'s reference: " << first_trace_difference(lines, expected_hashes);
    }
    return item + " " + hash + "\n";
}

// A screenshot's pixels against its reference, and the expected picture
// against the same reference. A changed picture is kept in the build folder
// beside a copy of the expected one. Returns the reference line for the
// actual picture.
std::string expect_picture_unchanged(const GuardRun& run, const fs::path& run_dir,
                                     const std::string& file) {
    const std::string item = run.name + "/" + file;
    const std::string hash = hash_of_picture(run_dir / file);
    const std::string expected = reference_of(item);
    const fs::path expected_picture = guard_folder / run.name / file;
    if (hash != expected) {
        const fs::path kept = kept_path(run, run_dir, file);
        fs::copy_file(run_dir / file, kept, fs::copy_options::overwrite_existing);
        fs::path kept_expected = kept;
        kept_expected.replace_extension(".expected.png");
        if (fs::exists(expected_picture))
            fs::copy_file(expected_picture, kept_expected, fs::copy_options::overwrite_existing);
        ADD_FAILURE() << item << " changed: hash " << hash << ", reference " << expected << "\n  "
                      << picture_difference(expected_picture, run_dir / file)
                      << "\n  actual picture:   " << kept.string()
                      << "\n  expected picture: " << kept_expected.string();
    } else {
        EXPECT_EQ(hash_of_picture(expected_picture), expected)
            << expected_picture.string() << " is not the picture " << item << "'s reference names";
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

    std::string actual_lines = expect_trace_unchanged(run, dir);
    for (const std::string& shot : run.screenshots)
        actual_lines += expect_picture_unchanged(run, dir, shot);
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
