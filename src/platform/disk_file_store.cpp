// Files on the local disk: the start of a regular file read, a file replaced
// atomically (or, where that cannot be done, rewritten in place).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <utility>

#include "machine/host.h"
#include "platform/disk_file_names.h"
#include "platform/disk_file_store.h"

namespace bkt {

namespace {

// Closes the descriptor and removes the temporary file unless it was renamed.
class TemporaryFile {
  public:
    TemporaryFile(std::string path, int fd) : path_(std::move(path)), fd_(fd) {}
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
        const int fd = std::exchange(fd_, -1);
        return ::close(fd) == 0;
    }
    void mark_renamed() { renamed_ = true; }
    // Closes and removes it now, so that its space is free again.
    void discard() {
        if (fd_ >= 0) ::close(std::exchange(fd_, -1));
        if (!std::exchange(renamed_, true)) ::unlink(path_.c_str());
    }

  private:
    std::string path_;
    int fd_;
    bool renamed_ = false;
};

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

bool write_all_at_start(int fd, std::string_view bytes) {
    off_t offset = 0;
    while (!bytes.empty()) {
        const ssize_t written = ::pwrite(fd, bytes.data(), bytes.size(), offset);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(std::size_t(written));
        offset += off_t(written);
    }
    return true;
}

// Closes a descriptor when it goes out of scope.
class Descriptor {
  public:
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }
    // Closes now; false (errno set) when closing reports a failure.
    bool close() { return ::close(std::exchange(fd_, -1)) == 0; }

  private:
    int fd_;
};

// Failures of the temporary file or of its rename after which rewriting the
// file in place may still work: the folder refuses new files or renames, the
// name is a mount point of its own, or the disk has no room for a second copy.
bool in_place_may_work(int errno_value) {
    return errno_value == EACCES || errno_value == EPERM || errno_value == EBUSY ||
           errno_value == EXDEV || errno_value == ENOSPC || errno_value == EDQUOT;
}

// Whether this user may write the existing file `target` (false, errno set,
// when not): a rename over it would ignore its mode. The WebAssembly file
// systems answer access() from the mode bits alone, so there the file is
// opened for writing instead (nothing is written).
bool may_write(const std::filesystem::path& target) {
#ifdef __EMSCRIPTEN__
    Descriptor probe(::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    return probe.get() >= 0;
#else
    return ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) == 0;
#endif
}

bool same_file(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether the path names a regular file or nothing at all. Asked before
// opening as well as after: under node (the WebAssembly runner) opening
// ignores O_NONBLOCK and a FIFO would wait there for the other end.
bool regular_or_absent(const std::filesystem::path& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) != 0 || S_ISREG(status.st_mode);
}

// Rewrites a regular file's text without replacing the file: the new text
// over the old from the start, then the file cut to its length. Killed half
// way, the file starts with the whole new line (the old text's tail may
// follow it, which the reader ignores). `failure` is what made the usual way
// fail: it is reported when the file cannot even be opened. The file opened
// must be `expected`, the one the save checked.
std::string rewrite_in_place(const std::filesystem::path& target, std::string_view text,
                             int failure, const struct stat& expected) {
    if (!regular_or_absent(target)) return file_error_text(failure);
    Descriptor file(::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (file.get() < 0) return file_error_text(failure);
    struct stat status {};
    if (::fstat(file.get(), &status) != 0) return file_error_text(errno);
    if (!S_ISREG(status.st_mode)) return file_error_text(failure);
    if (!same_file(status, expected)) return file_error_text(ESTALE);
    if (!write_all_at_start(file.get(), text)) return file_error_text(errno);
    if (::ftruncate(file.get(), off_t(text.size())) != 0) return file_error_text(errno);
    if (::fsync(file.get()) != 0) return file_error_text(errno);
    if (!file.close()) return file_error_text(errno);
    return "";
}

// Permission bits for the new file: those of the file it replaces, else rw-r--r--.
mode_t new_file_mode(const std::filesystem::path& path) {
    struct stat old_file {};
    if (::stat(path.c_str(), &old_file) == 0 && S_ISREG(old_file.st_mode))
        return old_file.st_mode & 07777;
    return 0644;
}

// Makes the rename itself durable. A directory that cannot be synced does not
// undo the rename, so a failure here is not reported.
void sync_directory(const std::filesystem::path& path) {
    std::filesystem::path directory = path.parent_path();
    if (directory.empty()) directory = ".";
    const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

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
        {EROFS, "Read-only file system"},
        {EIO, "Device I/O error"},
        {EMFILE, "Too many files"},
    }};
    for (const ErrorText& entry : texts)
        if (entry.errno_value == errno_value) return entry.text;
    return "Path/File access error";
}

DiskFileStore::DiskFileStore(std::function<bool()> stop_requested)
    : stop_requested_(std::move(stop_requested)) {}

FileRead DiskFileStore::read(const std::filesystem::path& path) {
    // The links are followed here, once; the file at their end is opened
    // without following another link that may have appeared meanwhile.
    const std::filesystem::path target = follow_links(path);
    if (target.empty()) return {"", file_error_text(errno)};
    // Opening never waits (a FIFO would wait for a writer); what is not a
    // regular file is refused before anything is read from it.
    if (!regular_or_absent(target)) return {"", file_error_text(EINVAL)};
    Descriptor file(
        ::open(target.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW));
    if (file.get() < 0) {
        const int error = errno;
        if (error != ENOENT) return {"", file_error_text(error)};
        seen_[path] = {target, false, 0, 0};
        return {"", "File not found"};
    }
    struct stat status {};
    if (::fstat(file.get(), &status) != 0) return {"", file_error_text(errno)};
    if (!S_ISREG(status.st_mode)) return {"", file_error_text(EINVAL)};
    seen_[path] = {target, true, std::uint64_t(status.st_dev), std::uint64_t(status.st_ino)};

    std::string text(read_limit_bytes, '\0');
    std::size_t filled = 0;
    while (filled < text.size()) {
        const ssize_t got = ::read(file.get(), text.data() + filled, text.size() - filled);
        if (got < 0) {
            if (errno != EINTR) return {"", file_error_text(errno)};
            if (stop_requested_ && stop_requested_()) throw HostStop{StopReason::signal};
            continue;
        }
        if (got == 0) break;
        filled += std::size_t(got);
    }
    text.resize(filled);
    return {std::move(text), ""};
}

bool DiskFileStore::leads_to_the_file_read(const std::filesystem::path& path,
                                           const std::filesystem::path& target) const {
    const auto seen = seen_.find(path);
    if (seen == seen_.end()) return true;
    struct stat now {};
    if (::lstat(target.c_str(), &now) != 0) return target == seen->second.target;
    return seen->second.existed && std::uint64_t(now.st_dev) == seen->second.device &&
           std::uint64_t(now.st_ino) == seen->second.inode;
}

std::string DiskFileStore::replace(const std::filesystem::path& path, std::string_view text) {
    const std::filesystem::path target = follow_links(path);
    if (target.empty()) return file_error_text(errno);
    if (!leads_to_the_file_read(path, target)) return file_error_text(ESTALE);
    struct stat old_file {};
    const bool replacing = ::lstat(target.c_str(), &old_file) == 0;
    if (replacing && S_ISREG(old_file.st_mode) && !may_write(target)) return file_error_text(errno);
    // Where the usual way fails, the old file may still take the text in place.
    const auto fall_back = [&](int error) {
        if (replacing && in_place_may_work(error))
            return rewrite_in_place(target, text, error, old_file);
        return file_error_text(error);
    };

    std::string pattern = temporary_file_pattern(target);
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) return fall_back(errno);
    TemporaryFile temporary(pattern, fd);

    if (::fchmod(temporary.fd(), new_file_mode(target)) != 0) return file_error_text(errno);
    if (!write_all(temporary.fd(), text) || ::fsync(temporary.fd()) != 0 || !temporary.close()) {
        const int error = errno;
        temporary.discard();
        return fall_back(error);
    }
    if (::rename(temporary.path().c_str(), target.c_str()) != 0) {
        const int error = errno;
        temporary.discard();
        return fall_back(error);
    }
    temporary.mark_renamed();
    sync_directory(target);
    return "";
}

std::string DiskFileStore::create(const std::filesystem::path& path, std::string_view text) {
    // O_EXCL makes nothing where any entry, a dangling link included, has the name.
    Descriptor file(
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (file.get() < 0) return errno == EEXIST ? "" : file_error_text(errno);
    if (!write_all(file.get(), text) || ::fsync(file.get()) != 0 || !file.close()) {
        const int error = errno;
        ::unlink(path.c_str());
        return file_error_text(error);
    }
    sync_directory(path);
    return "";
}

void DiskFileStore::remove_stale_temporaries(const std::filesystem::path& path) {
    const std::filesystem::path target = follow_links(path);
    if (!target.empty()) remove_stale_temporary_files(target, stale_temporary_after_s);
}

}  // namespace bkt
