#include "app/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include "app/file_descriptor.h"
#include "machine/printable_text.h"

namespace bkt {

namespace {

namespace fs = std::filesystem;

std::string failure(const std::string& path, int errno_value) {
    return "cannot write " + printable_text(path) + ": " + std::strerror(errno_value);
}

}  // namespace

bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            if (written == 0) errno = EIO;
            return false;
        }
        bytes.remove_prefix(std::size_t(written));
    }
    return true;
}

bool may_write(const std::string& path) {
    return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
}

namespace {

// Writes into the file itself: a device or pipe, or a file whose folder allows
// no new file.
std::string write_in_place(const std::string& path, std::string_view bytes) {
    FileDescriptor file(::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC));
    if (file.get() < 0) return failure(path, errno);
    if (!write_all(file.get(), bytes) || !file.close()) return failure(path, errno);
    return "";
}

fs::path folder_of(const fs::path& path) {
    const fs::path parent = path.parent_path();
    return parent.empty() ? fs::path(".") : parent;
}

// The mode a new file gets from the umask, as a plain open would give it.
mode_t new_file_mode() {
#ifdef __EMSCRIPTEN__
    // Emscripten's umask is a stub that starts at 0777 (every new file would
    // get mode 0); node's own umask is not reachable from here. The usual one:
    constexpr mode_t usual_mask = 022;
    return 0666 & ~usual_mask;
#else
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
#endif
}

bool is_folder_not_writable(int errno_value) {
    return errno_value == EACCES || errno_value == EPERM || errno_value == EROFS;
}

}  // namespace

std::string write_output_file(const std::string& path, std::string_view bytes) {
    struct stat existing {};
    const bool exists = ::stat(path.c_str(), &existing) == 0;
    if (exists && !S_ISREG(existing.st_mode)) return write_in_place(path, bytes);

    // A link is followed, so the file it names gets the new text.
    std::error_code error;
    const fs::path target = exists ? fs::canonical(path, error) : fs::path(path);
    if (error) return failure(path, error.value());
    // The rename would replace a file whatever its own mode says.
    if (exists && !may_write(path)) return failure(path, errno);

    std::string temporary = (folder_of(target) / (target.filename().string() + ".partial-XXXXXX"));
    std::vector<char> name(temporary.begin(), temporary.end());
    name.push_back('\0');
    FileDescriptor file(::mkstemp(name.data()));
    if (file.get() < 0) {
        const int errno_value = errno;
        if (exists && is_folder_not_writable(errno_value) && may_write(path))
            return write_in_place(path, bytes);
        return failure(path, errno_value);
    }
    temporary = name.data();
    const mode_t mode = exists ? (existing.st_mode & 07777) : new_file_mode();
    const bool written = ::fchmod(file.get(), mode) == 0 && write_all(file.get(), bytes);
    if (!written || !file.close() || ::rename(temporary.c_str(), target.c_str()) != 0) {
        const int errno_value = errno;
        ::unlink(temporary.c_str());
        return failure(path, errno_value);
    }
    return "";
}

std::string check_output_path(const std::string& path) {
    if (path.empty()) return "an output file needs a name";
    struct stat existing {};
    if (::stat(path.c_str(), &existing) == 0) {
        if (S_ISDIR(existing.st_mode))
            return "cannot write " + printable_text(path) + ": it is a folder";
        std::error_code error;
        const bool replaceable =
            S_ISREG(existing.st_mode) &&
            ::access(folder_of(fs::canonical(path, error)).c_str(), W_OK | X_OK) == 0 && !error;
        if (!replaceable && ::access(path.c_str(), W_OK) != 0) return failure(path, errno);
        return "";
    }
    if (errno != ENOENT) return failure(path, errno);
    const fs::path folder = folder_of(fs::path(path));
    struct stat folder_stat {};
    if (::stat(folder.c_str(), &folder_stat) != 0) {
        if (errno != ENOENT) return failure(path, errno);
        return "cannot write " + printable_text(path) + ": there is no folder " +
               printable_text(folder.string());
    }
    if (::access(folder.c_str(), W_OK | X_OK) != 0) return failure(path, errno);
    return "";
}

}  // namespace bkt
