#pragma once
#include <cstddef>
#include <map>
#include <string>
#include <string_view>

#include "app/file_descriptor.h"
#include "app/input_script.h"

namespace bkt {

// A recording is made to be shared, so its capture items (shot, text) write
// only where the player allows: without --allow-captures a replay leaves them
// out; with it, each must name a new file in the current folder by a plain
// name, and is written as a new file.

// Removes the capture items; returns how many there were.
std::size_t drop_captures(InputScript& script);

// Why `name` is not a plain file name ("" when it is): no '/', not starting
// with '.' or '-', no control bytes or invalid UTF-8, at most 255 bytes.
std::string plain_name_problem(std::string_view name);

// Checks every capture item before the replay: a plain name of a file that
// does not exist yet. Returns "recording line N: ..." or "".
std::string check_replay_captures(const InputScript& script);

// Applies the rule to a recording's items before the replay: without
// `allowed` the captures are left out, which standard error says once; with
// it they are checked. Returns an error text (a bad or existing name), or "".
std::string apply_capture_rule(InputScript& script, bool allowed, std::string_view recording_path);

// Writes a replay's capture files: a name is made as a new file (never through
// a link, never over a file; a failed write removes it); a later capture of
// the same name in the same replay rewrites the file this writer made, through
// the descriptor it kept, whatever the name leads to by then.
class NewFileWriter {
  public:
    std::string write(const std::string& path, std::string_view bytes);

  private:
    std::map<std::string, FileDescriptor> made_;
};

}  // namespace bkt
