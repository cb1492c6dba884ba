#pragma once
#include <filesystem>
#include <string>

#include "app/command_line.h"
#include "app/input_script.h"

namespace bkt {

// The files a run will write, checked before it starts: each must look
// writable (app/output_file.h), and none may be the settings file or the
// script or recording the run reads. Returns an error text naming the file, empty when good.
std::string check_run_outputs(const Options& options, const InputScript& script,
                              const std::filesystem::path& settings_path);

// Whether two paths name one file: the same file when both exist (a link or
// another name leads to it), otherwise the same absolute path.
bool same_file(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace bkt
