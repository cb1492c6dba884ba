#pragma once
// Runs the real binary headless in a fresh folder and collects what it wrote.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace bkt::e2e {

struct RunSpec {
    std::optional<std::string> settings;  // BKTSav.dat contents; nullopt: no file
    std::string script;                   // passed with --keys
    std::uint64_t seed = 1;
    std::vector<std::string> extra_args;  // e.g. {"--max-time", "30"}
    bool trace = true;
};

struct RunResult {
    int exit_code = -1;
    std::string out;  // standard output
    std::string err;  // standard error
    std::vector<nlohmann::json> trace;
    std::filesystem::path dir;  // the folder the game ran in (kept for inspection)

    std::optional<std::string> file(const std::string& name) const;  // a file in dir
    // Trace events named `event`, in order.
    std::vector<nlohmann::json> events(const std::string& event) const;
    std::size_t count(const std::string& event) const { return events(event).size(); }
    // Names of the stage events, in order.
    std::vector<std::string> stages() const;
};

// A new empty folder for one test, under the build folder (whatever the
// current folder is).
std::filesystem::path fresh_dir(const std::string& name);

RunResult run_headless(const RunSpec& request);

// Runs the binary with exactly these arguments in `dir` (no --headless added).
// A `launcher` (a command and its arguments) runs it in its turn, for instance
// as another user.
RunResult run_binary(const std::vector<std::string>& args, const std::filesystem::path& dir,
                     const std::string& stdin_text = "",
                     const std::vector<std::string>& launcher = {});

// The command that runs the game under test: the words of the environment
// variable BKT_RUNNER when it is set (the WebAssembly build under node, say),
// else the native binary.
std::vector<std::string> runner_command();
std::vector<std::string> native_command();

// Runs `command` followed by `args` in `dir`.
RunResult run_command(const std::vector<std::string>& command, const std::vector<std::string>& args,
                      const std::filesystem::path& dir, const std::string& stdin_text = "");

// How to start the binary beyond its arguments.
struct Launch {
    std::filesystem::path stdin_path;  // opened as standard input (a file, a folder, ...)
    // Run as root without the power to write past file modes, so a read-only
    // folder is read-only to the game too.
    bool keep_file_modes = false;
    std::vector<std::string> launcher;  // as for run_binary above
};
RunResult run_binary(const std::vector<std::string>& args, const std::filesystem::path& dir,
                     const Launch& launch);

// Whether keep_file_modes works here: false where a root process cannot give up
// that power (then a test of a read-only folder has nothing to show).
bool file_modes_can_be_kept();

// The whole of a file's bytes ("" when it cannot be read), and a file made to
// hold `text`.
std::string file_bytes(const std::filesystem::path& path);
void put_file(const std::filesystem::path& path, const std::string& text);

// Whether the game under test is the native binary (BKT_RUNNER not set), for
// the cases another build cannot model (a terminal, a mount namespace).
bool native_build_under_test();

// The text dump file `name` in the run folder, split into lines.
std::vector<std::string> dump_lines(const RunResult& run, const std::string& name);

}  // namespace bkt::e2e
