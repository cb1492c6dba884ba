#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "machine/file_store.h"

namespace bkt {

// Files on the local disk.
//
// Only a regular file is read (a FIFO, a device or a folder is an access
// error), and only its first read_limit_bytes: the settings reader uses the
// first line alone.
//
// A symbolic link is followed to its target, except a link that someone else
// may have planted in a sticky folder anyone may write in (the kernel's
// protected_symlinks rule), which is refused. The links are followed once, by
// the read; a replacement of a name that was read is refused unless the name
// still leads to the same file (device and inode), so a link swapped in while
// the game runs cannot send the save elsewhere.
//
// A file the user may not write is not replaced (the rename would ignore the
// file's mode). A replacement goes to a fresh temporary file
// ("BKTSav.dat.saving-XXXXXX") beside the old one, which is synced and
// renamed over it; on failure the old file is left as it was and no temporary
// file remains; a link stays a link. Where no file can be made, written or
// renamed beside the old one (a folder that is not writable, a file mounted
// over that name, a full disk) but the old file itself is writable, its text
// is rewritten in place: the line is a few bytes, which the file's own space
// holds.
class DiskFileStore final : public FileStore {
  public:
    static constexpr std::size_t read_limit_bytes = 16 * 1024;
    // Temporary files older than this are left over from a killed run.
    static constexpr int stale_temporary_after_s = 60;

    // `stop_requested`, when given, is asked when a read is interrupted by a
    // signal: if it says yes the read gives up by throwing HostStop (signal)
    // instead of trying again.
    explicit DiskFileStore(std::function<bool()> stop_requested = {});

    FileRead read(const std::filesystem::path& path) override;
    std::string replace(const std::filesystem::path& path, std::string_view text) override;
    // Never follows a link, not even one that leads nowhere.
    std::string create(const std::filesystem::path& path, std::string_view text) override;

    // Removes the temporary files a killed save left beside `path` (or beside
    // the file its links lead to) that are older than stale_temporary_after_s.
    void remove_stale_temporaries(const std::filesystem::path& path);

  private:
    // What a read found at the end of a name's links.
    struct FileSeen {
        std::filesystem::path target;
        bool existed = false;
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
    };

    // Whether `path`, whose links now lead to `target`, still leads to the file
    // its read found. A name never read has nothing to compare with; a file
    // gone since the read may be made anew where it was.
    bool leads_to_the_file_read(const std::filesystem::path& path,
                                const std::filesystem::path& target) const;

    std::function<bool()> stop_requested_;
    std::map<std::filesystem::path, FileSeen> seen_;
};

// The error text for a failing file operation's errno ("Disk full", ...).
std::string file_error_text(int errno_value);

}  // namespace bkt
