#pragma once
#include <filesystem>
#include <string>
#include <string_view>

namespace bkt {

// What reading a file gave: its text, or the PC's error text of the failure.
struct FileRead {
    std::string text;
    std::string error;  // "File not found", "Permission denied", ...; empty when read
};

// The PC's file store: where the settings file lives. The desktop keeps files on
// disk (platform/disk_file_store.h); a replay or the browser puts another store
// in its place.
class FileStore {
  public:
    virtual ~FileStore() = default;

    virtual FileRead read(const std::filesystem::path& path) = 0;
    // Replaces the file's text as a whole, or leaves the old text as it was.
    // Returns the error text of a failure, empty on success.
    virtual std::string replace(const std::filesystem::path& path, std::string_view text) = 0;
    // Makes a new file holding `text` where the name leads to nothing; a file
    // or link of that name is left as it is, which is no failure. Returns the
    // error text of a failure, empty otherwise. A store that keeps no files of
    // its own refuses.
    virtual std::string create(const std::filesystem::path& /*path*/, std::string_view /*text*/) {
        return "Permission denied";
    }
    // False for a store whose writes go nowhere (a replay): the trace says so.
    virtual bool keeps_writes() const { return true; }
};

}  // namespace bkt
