#pragma once
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace bkt {

// What reading a file gave: its text, or the PC's error text of the failure.
struct FileRead {
    std::string text;
    std::string error;  // "File not found", "Permission denied", ...; empty when read
};

// The PC's file store: where the settings file lives. The desktop keeps files on
// disk; a replay or the browser puts another store in its place.
class FileStore {
  public:
    virtual ~FileStore() = default;

    virtual FileRead read(const std::filesystem::path& path) = 0;
    // Replaces the file's text as a whole, or leaves the old text as it was.
    // Returns the error text of a failure, empty on success.
    virtual std::string replace(const std::filesystem::path& path, std::string_view text) = 0;
    // False for a store whose writes go nowhere (a replay): the trace says so.
    virtual bool keeps_writes() const { return true; }
};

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
