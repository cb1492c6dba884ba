#pragma once
#include <string>

#include "app/command_line.h"

namespace bkt {

struct ScriptSource {
    std::string text;
    std::string error;  // empty when the script was read
};

// Reads the input script the options name: --keys, a file, or standard input
// ("-"). Only a regular file or a pipe is read (a folder or a device is refused),
// and nothing larger than max_script_bytes.
ScriptSource read_script_source(const Options& options);

// Reads a file as a script is read (a recording too): only a regular file or a
// pipe, nothing larger than max_script_bytes. `name` names it in messages.
ScriptSource read_bounded_file(const std::string& path, const std::string& name);

}  // namespace bkt
