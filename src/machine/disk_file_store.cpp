// Files on the local disk, read whole and replaced atomically.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <utility>

#include "machine/file_store.h"

namespace bkt {

namespace {

// Closes the descriptor and removes the temporary file unless it was renamed.
class TemporaryFile {
  public:
    TemporaryFile(std::string path, int fd) : path_(std::move(path)), fd_(fd) {}
    // The object owns both the descriptor and the file's name, so a copy would close and unlink
    // them a second time.
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile() {
        if (fd_ >= 0) ::close(fd_);
        if (!renamed_) ::unlink(path_.c_str());
    }

    int fd() const { return fd_; }
    const std::string& path() const { return path_; }
    // Closes the descriptor; false (errno set) when closing reports a failure.
    bool close() {
        // The member becomes -1 before the close, so the destructor won't close the same number
        // again, even when this close reports a failure.
        const int fd = std::exchange(fd_, -1);
        return ::close(fd) == 0;
    }
    void mark_renamed() { renamed_ = true; }

  private:
    std::string path_;
    int fd_;
    bool renamed_ = false;
};

// A single write may take fewer bytes than asked, so the loop drops what was taken and goes on
// with the rest. Empty text succeeds without a write. On false, errno still holds the cause for
// the caller.
bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(std::size_t(written));
    }
    return true;
}

// Permission bits for the new file: those of the file it replaces, else rw-r--r--.
mode_t new_file_mode(const std::filesystem::path& path) {
    struct stat old_file {};
    // A missing file, or something other than a regular file such as a directory, falls through to
    // the default mode.
    if (::stat(path.c_str(), &old_file) == 0 && S_ISREG(old_file.st_mode))
        return old_file.st_mode & 07777;
    return 0644;
}

// Makes the rename itself durable. A directory that cannot be synced does not
// undo the rename, so a failure here is not reported.
void sync_directory(const std::filesystem::path& path) {
    std::filesystem::path directory = path.parent_path();
    // A bare file name has an empty parent path, which open would reject; it means the current
    // directory.
    if (directory.empty()) directory = ".";
    const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

// ENOENT is not in the table: read words it itself, while a replace into a missing directory gets
// the general text at the end.
std::string file_error_text(int errno_value) {
    struct ErrorText {
        int errno_value;
        const char* text;
    };
    constexpr std::array<ErrorText, 7> texts = {{
        {ENOSPC, "Disk full"},
        {EDQUOT, "Disk full"},
        {EACCES, "Permission denied"},
        {EPERM, "Permission denied"},
        {EROFS, "Permission denied"},
        {EIO, "Device I/O error"},
        {EMFILE, "Too many files"},
    }};
    for (const ErrorText& entry : texts)
        if (entry.errno_value == errno_value) return entry.text;
    return "Path/File access error";
}

FileRead DiskFileStore::read(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        return {"", error == ENOENT ? "File not found" : file_error_text(error)};
    }
    std::string text;
    std::array<char, 4096> chunk{};
    for (;;) {
        const ssize_t got = ::read(fd, chunk.data(), chunk.size());
        if (got < 0) {
            if (errno == EINTR) continue;
            // Saved first, because close may overwrite errno.
            const int error = errno;
            ::close(fd);
            return {"", file_error_text(error)};
        }
        // Zero bytes means the end of the file. An empty file thus gives empty text and an empty
        // error, so only the error tells failure from success.
        if (got == 0) break;
        text.append(chunk.data(), std::size_t(got));
    }
    ::close(fd);
    return {std::move(text), ""};
}

std::string DiskFileStore::replace(const std::filesystem::path& path, std::string_view text) {
    std::string pattern = path.string() + ".XXXXXX";
    // mkostemp writes the name it chose over the X's in pattern, so pattern must be handed on only
    // after this call. The file sits beside its target because rename cannot cross file systems.
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) return file_error_text(errno);
    // From here on, each early return removes the temporary file. The error text is built before
    // the destructor runs, so its close and unlink can't disturb errno.
    TemporaryFile temporary(pattern, fd);

    // mkostemp creates the file readable and writable by its owner only, so the mode has to be set
    // explicitly.
    if (::fchmod(temporary.fd(), new_file_mode(path)) != 0) return file_error_text(errno);
    if (!write_all(temporary.fd(), text)) return file_error_text(errno);
    // The data must reach the disk before the rename, or a crash could leave the name pointing at
    // incomplete text.
    if (::fsync(temporary.fd()) != 0) return file_error_text(errno);
    if (!temporary.close()) return file_error_text(errno);
    if (::rename(temporary.path().c_str(), path.c_str()) != 0) return file_error_text(errno);
    temporary.mark_renamed();
    sync_directory(path);
    return "";
}

}  // namespace bkt
