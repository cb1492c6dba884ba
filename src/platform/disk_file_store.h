#pragma once
#include <cstddef>
#include <filesystem>
#include <functional>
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
// A replacement goes to a fresh temporary file ("BKTSav.dat.saving-XXXXXX")
// beside the old one, which is synced and renamed over it; on failure the old
// file is left as it was and no temporary file remains. A symbolic link is
// followed to its target, which is replaced; the link stays. Where no file can
// be made or renamed beside the old one (a folder that is not writable, a file
// mounted over that name) but the old file itself is writable, its text is
// rewritten in place: the line is a few bytes, so a full disk cannot cut it.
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

    // Removes the temporary files a killed save left beside `path` (or beside
    // the file its links lead to) that are older than stale_temporary_after_s.
    void remove_stale_temporaries(const std::filesystem::path& path);

  private:
    std::function<bool()> stop_requested_;
};

// The error text for a failing file operation's errno ("Disk full", ...).
std::string file_error_text(int errno_value);

}  // namespace bkt
