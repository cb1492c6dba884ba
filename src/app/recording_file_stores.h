#pragma once
#include <functional>
#include <memory>
#include <optional>

#include "machine/file_store.h"

namespace bkt {

// Passes everything on to the real store and tells what each read gave (a
// recording keeps the settings file's text).
class ReadNotingFileStore final : public FileStore {
  public:
    ReadNotingFileStore(std::unique_ptr<FileStore> inner,
                        std::function<void(const FileRead&)> on_read)
        : inner_(std::move(inner)), on_read_(std::move(on_read)) {}

    FileRead read(const std::filesystem::path& path) override;
    std::string replace(const std::filesystem::path& path, std::string_view text) override {
        return inner_->replace(path, text);
    }
    bool keeps_writes() const override { return inner_->keeps_writes(); }

  private:
    std::unique_ptr<FileStore> inner_;
    std::function<void(const FileRead&)> on_read_;
};

// A replay's store: every read gives what the recording says the settings
// file held, writes succeed and go nowhere, the disk is never touched. A
// recording cut before the settings were read ends the replay at the read
// (HostStop, as when the keys have run out).
class ReplayFileStore final : public FileStore {
  public:
    explicit ReplayFileStore(std::optional<FileRead> recorded) : recorded_(std::move(recorded)) {}

    FileRead read(const std::filesystem::path& path) override;
    std::string replace(const std::filesystem::path& /*path*/, std::string_view /*text*/) override {
        return {};
    }
    bool keeps_writes() const override { return false; }

  private:
    std::optional<FileRead> recorded_;
};

}  // namespace bkt
