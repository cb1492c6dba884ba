/*
 * Starts the program under test in a child process inside a run folder and gathers what it leaves
 * behind: exit status, output, error text and parsed trace. Every launch ends in run_launched,
 * reached through run_binary, which puts the configured command in front of the arguments, or
 * through run_command, which takes the command as given. run_headless builds on these, preparing a
 * fresh folder, settings and arguments first. The BKT_RUNNER environment variable decides both
 * which build runs and where its folders lie. Dumps and other files stay on disk and are read only
 * when asked for.
 */
#include "harness.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace bkt::e2e {

namespace fs = std::filesystem;

// Reads from the run folder at call time, so the folder must still exist; nullopt means the file
// could not be opened, while an empty file gives an empty string.
std::optional<std::string> RunResult::file(const std::string& name) const {
    std::ifstream in(dir / name, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<nlohmann::json> RunResult::events(const std::string& event) const {
    std::vector<nlohmann::json> found;
    for (const auto& e : trace)
        if (e.value("event", "") == event) found.push_back(e);
    return found;
}

std::vector<std::string> RunResult::stages() const {
    std::vector<std::string> names;
    for (const auto& e : events("stage")) names.push_back(e.value("name", ""));
    return names;
}

// Empties the folder if it exists. Two calls with the same name in one test share a path, so a
// second run_headless removes the first run's files, though its output and trace remain in memory.
fs::path fresh_dir(const std::string& name) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string test_name =
        info ? std::string(info->test_suite_name()) + "." + info->name() : "run";
    // Parameterised tests have slashes in their names, which would nest folders: "Runs/Guard"
    // becomes "Runs_Guard".
    for (char& c : test_name)
        if (c == '/') c = '_';
    // Another build under test (BKT_RUNNER) runs in folders of its own, so
    // both sets can run at once.
    const char* runner = std::getenv("BKT_RUNNER");
    const bool other_build = runner != nullptr && *runner != '\0';
    const fs::path runs = std::string(BKT_E2E_RUNS_DIR) + (other_build ? "-other-build" : "");
    fs::path dir = runs / (test_name + "-" + name);
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

std::vector<std::string> native_command() {
    return {BKT_BINARY};
}

// For example "node --no-experimental-fetch /abs/build-wasm-node/boundarium.js".
std::vector<std::string> runner_command() {
    const char* runner = std::getenv("BKT_RUNNER");
    if (runner == nullptr || *runner == '\0') return native_command();
    std::vector<std::string> words;
    // Splits on whitespace alone; quotes have no meaning here, so no word can contain a space.
    std::istringstream in(runner);
    std::string word;
    while (in >> word) words.push_back(word);
    return words;
}

static std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Drops the override of file modes from what the process and the programs it
// starts may ever have (a no-op for a process that is not root).
static bool drop_file_mode_override() {
    return geteuid() != 0 || prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0) == 0;
}

// Tries the drop in a throwaway child, because a capability removed from the bounding set cannot
// be put back and the test process must keep its own.
bool file_modes_can_be_kept() {
    const pid_t pid = fork();
    if (pid == 0) _exit(drop_file_mode_override() ? 0 : 1);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

static RunResult run_launched(const std::vector<std::string>& command_words,
                              const std::vector<std::string>& args, const fs::path& dir,
                              const Launch& launch);

RunResult run_binary(const std::vector<std::string>& args, const fs::path& dir,
                     const Launch& launch) {
    std::vector<std::string> command = launch.launcher;
    const std::vector<std::string> runner = runner_command();
    command.insert(command.end(), runner.begin(), runner.end());
    return run_launched(command, args, dir, launch);
}

RunResult run_binary(const std::vector<std::string>& args, const fs::path& dir,
                     const std::string& stdin_text, const std::vector<std::string>& launcher) {
    std::vector<std::string> command = launcher;
    const std::vector<std::string> runner = runner_command();
    command.insert(command.end(), runner.begin(), runner.end());
    return run_command(command, args, dir, stdin_text);
}

RunResult run_command(const std::vector<std::string>& command_words,
                      const std::vector<std::string>& args, const fs::path& dir,
                      const std::string& stdin_text) {
    // The text goes through a file that is closed before the launch, so the child finds its whole
    // input followed by end of file.
    Launch launch;
    launch.stdin_path = dir / ".stdin";
    { std::ofstream(launch.stdin_path, std::ios::binary) << stdin_text; }
    return run_launched(command_words, args, dir, launch);
}

static RunResult run_launched(const std::vector<std::string>& command_words,
                              const std::vector<std::string>& args, const fs::path& dir,
                              const Launch& launch) {
    RunResult result;
    result.dir = dir;
    // Files instead of pipes let the parent simply wait, since the child can never block on a full
    // pipe. The child opens these paths after chdir, so dir should be absolute.
    const fs::path out_path = dir / ".stdout", err_path = dir / ".stderr";
    const fs::path in_path = launch.stdin_path.empty() ? fs::path("/dev/null") : launch.stdin_path;
    std::vector<std::string> command = command_words;
    command.insert(command.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // The pointers refer to the strings in command, which must not change until the exec.
    for (auto& word : command) argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(126);
        if (launch.keep_file_modes && !drop_file_mode_override()) _exit(125);
        int in = open(in_path.c_str(), O_RDONLY);
        int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        execvp(argv[0], argv.data());
        // Reached only if exec failed. _exit skips the exit handlers and buffered output inherited
        // from the test process.
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // Death by a signal is reported as shells do: signal 11 gives 139.
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.out = slurp(out_path);
    result.err = slurp(err_path);
    // Only this file name is looked for; without it the trace stays empty. A malformed line makes
    // the parser throw.
    std::ifstream trace(dir / "trace.jsonl");
    std::string line;
    while (std::getline(trace, line)) {
        if (line.empty()) continue;
        result.trace.push_back(nlohmann::json::parse(line));
    }
    return result;
}

RunResult run_headless(const RunSpec& request) {
    const fs::path dir = fresh_dir("run");
    // An empty settings string still creates an empty file, unlike nullopt.
    if (request.settings) std::ofstream(dir / "BKTSav.dat", std::ios::binary) << *request.settings;
    std::vector<std::string> args = {"--headless", "--seed", std::to_string(request.seed)};
    if (request.trace) {
        args.push_back("--trace");
        args.push_back("trace.jsonl");
    }
    args.push_back("--keys");
    args.push_back(request.script);
    for (const auto& a : request.extra_args) args.push_back(a);
    return run_binary(args, dir);
}

std::string file_bytes(const fs::path& path) {
    return slurp(path);
}

void put_file(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

bool native_build_under_test() {
    const char* runner = std::getenv("BKT_RUNNER");
    return runner == nullptr || *runner == '\0';
}

// A missing dump gives no lines, so check the size before indexing.
std::vector<std::string> dump_lines(const RunResult& run, const std::string& name) {
    std::vector<std::string> lines;
    std::istringstream in(run.file(name).value_or(""));
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

}  // namespace bkt::e2e
