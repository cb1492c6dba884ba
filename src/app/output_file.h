#pragma once
#include <string>
#include <string_view>

namespace bkt {

// Writes `bytes` as the whole of the file at `path`. A file (or a link to one)
// is replaced through a temporary file beside it that is renamed over it, so a
// failed write (a full disk) leaves the old file, or none, and never a part of
// one; in a folder where no file can be made, a writable file is rewritten in
// place. Anything else (a device such as /dev/null, a pipe) is written directly.
// Returns an error text naming the path, empty on success.
std::string write_output_file(const std::string& path, std::string_view bytes);

// Writes every byte to `fd`, going on after short writes and interruptions;
// false (errno tells why) when a write fails.
bool write_all(int fd, std::string_view bytes);

// Whether this process may write the existing file `path` by its mode (with
// the effective user, as an open would judge it). A rename over a file ignores
// its mode, so outputs ask this first.
bool may_write(const std::string& path);

// Checks before a run that `path` can be written, without touching it: a
// missing folder, a folder, a file that cannot be written and cannot be
// replaced. Returns an error text naming the path, empty when it looks writable.
std::string check_output_path(const std::string& path);

}  // namespace bkt
