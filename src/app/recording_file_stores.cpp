#include "app/recording_file_stores.h"

#include "machine/host.h"
#include "machine/printable_text.h"

namespace bkt {

FileRead ReadNotingFileStore::read(const std::filesystem::path& path) {
    FileRead read = inner_->read(path);
    on_read_(read);
    return read;
}

FileRead ReplayFileStore::read(const std::filesystem::path& /*path*/) {
    if (!recorded_) throw HostStop{StopReason::script_exhausted};
    // The error report shows this text on standard error too; a real store's
    // errors never hold control bytes, a recording's may.
    FileRead read = *recorded_;
    read.error = printable_text(read.error);
    return read;
}

}  // namespace bkt
