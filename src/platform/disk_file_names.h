#pragma once
// Where the disk store writes: the end of a chain of symbolic links, and the
// temporary files it makes beside that file while saving.
#include <filesystem>
#include <string>
#include <string_view>

namespace bkt {

// The file `path` names once symbolic links are followed, each relative link
// taken from its own folder. A path that does not exist (or cannot be looked
// at) ends the chain as it is. Empty with errno set when a link cannot be read,
// the chain is longer than the system would follow (ELOOP), or a link lies in
// a sticky folder that anyone may write in and belongs neither to this user
// nor to the folder's owner (EACCES: the kernel's protected_symlinks rule).
std::filesystem::path follow_links(const std::filesystem::path& path);

// The mkstemp pattern for a temporary file beside `target`:
// "BKTSav.dat.saving-XXXXXX".
std::string temporary_file_pattern(const std::filesystem::path& target);

// Whether `name` (a bare file name) is one that pattern gives for `target_name`.
bool is_temporary_file_name(std::string_view name, std::string_view target_name);

// A save that was killed between making its temporary file and renaming it
// leaves the file behind. Removes those of `target` that are regular files last
// changed more than `stale_after_s` seconds ago (a younger one may belong to a
// save running right now). Links are never followed; failures are ignored.
void remove_stale_temporary_files(const std::filesystem::path& target, int stale_after_s);

}  // namespace bkt
