#pragma once
#include <filesystem>
#include <string>

#include "app/command_line.h"
#include "app/input_script.h"

namespace bkt {

struct OutputRefusal {
    std::string message;        // names the file; empty when every output is good
    bool not_writable = false;  // an existing file this user may not write
};

// The files a run will write, checked before it starts: each must look
// writable (app/output_file.h), an existing one must be one this user may
// write, none may be the settings file or the script or recording the run
// reads, and no two may be one file (a device such as /dev/null aside).
OutputRefusal check_run_outputs(const Options& options, const InputScript& script,
                                const std::filesystem::path& settings_path);

// Whether two paths name one file: the same file when both exist (a link or
// another name leads to it), otherwise the same absolute path.
bool same_file(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace bkt
