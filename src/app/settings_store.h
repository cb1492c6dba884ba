#pragma once
#include <filesystem>
#include <memory>

#include "app/command_line.h"
#include "platform/disk_file_store.h"

namespace bkt {

// The disk store of a run that plays with the settings file at `path`: the
// temporary files a killed save left are cleared, and with --create-settings a
// missing file is made holding 0. Nothing, with the reason said on stderr,
// when that file cannot be made: the run ends as the report of a missing file
// would end it.
std::unique_ptr<DiskFileStore> open_settings_store(const Options& options,
                                                   const std::filesystem::path& path);

}  // namespace bkt
