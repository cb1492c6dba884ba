#include "flow/settings_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <optional>
#include <utility>

#include "platform/line_input.h"
#include "platform/number_form.h"

namespace bkt {

namespace {

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

// The float nearest to a scanned number; nothing when it is too large for one.
// The digits are converted once, straight to single precision.
std::optional<float> nearest_float(std::string_view number_text, double scanned_value) {
    std::string canonical;
    for (char c : number_text) {
        if (c == '+' && canonical.empty()) continue;  // from_chars takes no plus sign
        if (c == '+' && canonical.back() == 'e') continue;
        canonical += (c == 'D' || c == 'd' || c == 'E') ? 'e' : c;
    }
    float value = 0;
    const auto result =
        std::from_chars(canonical.data(), canonical.data() + canonical.size(), value);
    if (result.ec == std::errc() && result.ptr == canonical.data() + canonical.size()) return value;
    // Out of range one way or the other: huge numbers do not fit, tiny ones
    // round towards 0.
    if (std::fabs(scanned_value) >= 1.0) return std::nullopt;
    return static_cast<float>(scanned_value);
}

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

float pace_from_settings_text(std::string_view text) {
    std::size_t start = 0;
    while (start < text.size() && is_blank(text[start])) ++start;
    std::string_view item = text.substr(start);
    item = item.substr(0, item.find_first_of(", \t\r\n"));
    const ScannedNumber number = scan_number(item);
    if (number.length == 0) return 0;
    return nearest_float(item.substr(0, number.length), number.value).value_or(0.0f);
}

std::string settings_file_line(float pace) {
    return format_number_bare(pace) + "\r\n";
}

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

SettingsRead read_settings_file(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        return {0, error == ENOENT ? "File not found" : file_error_text(error)};
    }
    std::string text;
    std::array<char, 4096> chunk{};
    for (;;) {
        const ssize_t got = ::read(fd, chunk.data(), chunk.size());
        if (got < 0) {
            if (errno == EINTR) continue;
            const int error = errno;
            ::close(fd);
            return {0, file_error_text(error)};
        }
        if (got == 0) break;
        text.append(chunk.data(), std::size_t(got));
    }
    ::close(fd);
    if (text.empty()) return {0, "Input past end of file"};
    return {pace_from_settings_text(text), ""};
}

std::string write_settings_file(const std::filesystem::path& path, float pace) {
    std::string pattern = path.string() + ".XXXXXX";
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) return file_error_text(errno);
    TemporaryFile temporary(pattern, fd);

    if (::fchmod(temporary.fd(), new_file_mode(path)) != 0) return file_error_text(errno);
    if (!write_all(temporary.fd(), settings_file_line(pace))) return file_error_text(errno);
    if (::fsync(temporary.fd()) != 0) return file_error_text(errno);
    if (!temporary.close()) return file_error_text(errno);
    if (::rename(temporary.path().c_str(), path.c_str()) != 0) return file_error_text(errno);
    temporary.mark_renamed();
    sync_directory(path);
    return "";
}

}  // namespace bkt
