#include "app/output_checks.h"

#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <utility>
#include <vector>

#include "app/output_file.h"

namespace bkt {

namespace {

namespace fs = std::filesystem;

bool same_identity(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

fs::path normal_absolute(const fs::path& path) {
    std::error_code error;
    const fs::path absolute = fs::absolute(path, error);
    if (error) return path.lexically_normal();
    const fs::path canonical = fs::weakly_canonical(absolute, error);
    return error ? absolute.lexically_normal() : canonical;
}

// Standard input, when it is a regular file: the script read from it.
bool is_standard_input(const std::string& path) {
    struct stat input {};
    struct stat output {};
    return ::fstat(STDIN_FILENO, &input) == 0 && S_ISREG(input.st_mode) &&
           ::stat(path.c_str(), &output) == 0 && same_identity(input, output);
}

struct Output {
    std::string what;
    std::string path;
    bool check_writable = true;  // false: its writer opens it before the run and says so
};

std::vector<Output> run_outputs(const Options& options, const InputScript& script) {
    std::vector<Output> outputs;
    if (options.trace_path) outputs.push_back({"--trace", *options.trace_path});
    if (options.screenshot_path) outputs.push_back({"--screenshot", *options.screenshot_path});
    if (options.wav_path && options.headless) outputs.push_back({"--wav", *options.wav_path});
    if (options.record_path) outputs.push_back({"--record", *options.record_path, false});
    // Each file of the script once, however often it is written.
    std::set<std::uint32_t> seen;
    for (const ScriptItem& item : script.items) {
        const bool capture =
            item.kind == ScriptItem::Kind::screenshot || item.kind == ScriptItem::Kind::text_dump;
        if (!capture || !seen.insert(item.first).second) continue;
        const char* what =
            item.kind == ScriptItem::Kind::screenshot ? "script 'shot'" : "script 'text'";
        outputs.push_back({what, script.paths[item.first]});
    }
    return outputs;
}

}  // namespace

bool same_file(const fs::path& a, const fs::path& b) {
    struct stat a_stat {};
    struct stat b_stat {};
    if (::stat(a.c_str(), &a_stat) == 0 && ::stat(b.c_str(), &b_stat) == 0)
        return same_identity(a_stat, b_stat);
    return normal_absolute(a) == normal_absolute(b);
}

std::string check_run_outputs(const Options& options, const InputScript& script,
                              const fs::path& settings_path) {
    for (const Output& output : run_outputs(options, script)) {
        const std::string named = output.what + " '" + output.path + "'";
        if (same_file(output.path, settings_path))
            return named + " is the settings file " + settings_path.string();
        const bool is_script =
            options.script_path &&
            (*options.script_path == "-" ? is_standard_input(output.path)
                                         : same_file(output.path, *options.script_path));
        if (is_script) return named + " is the script file";
        if (options.replay_path && same_file(output.path, *options.replay_path))
            return named + " is the recording being replayed";
        const std::string error = output.check_writable ? check_output_path(output.path) : "";
        if (!error.empty()) return output.what + ": " + error;
    }
    return "";
}

}  // namespace bkt
