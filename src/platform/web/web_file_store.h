#pragma once
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/disk_file_store.h"

namespace bkt {

// The browser's file store: files in a folder of the in-memory file system
// that mirrors the page's IndexedDB. A replacement is made as on the desktop
// (temporary file, renamed over the old one), then written back to IndexedDB
// in one transaction, so a closed tab keeps either the old or the new file.
class WebFileStore final : public FileStore {
  public:
    // Loads the folder's files from IndexedDB (kept in memory only when the
    // browser offers no storage) and makes it the current folder.
    static void load(const std::filesystem::path& folder);

    FileRead read(const std::filesystem::path& path) override { return disk_.read(path); }
    std::string replace(const std::filesystem::path& path, std::string_view text) override;
    std::string create(const std::filesystem::path& path, std::string_view text) override;

  private:
    DiskFileStore disk_;
};

}  // namespace bkt
