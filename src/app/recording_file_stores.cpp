#include "app/recording_file_stores.h"

#include "machine/host.h"

namespace bkt {

FileRead ReadNotingFileStore::read(const std::filesystem::path& path) {
    FileRead read = inner_->read(path);
    on_read_(read);
    return read;
}

FileRead ReplayFileStore::read(const std::filesystem::path& /*path*/) {
    if (!recorded_) throw HostStop{StopReason::script_exhausted};
    return *recorded_;
}

}  // namespace bkt
