#include "platform/disk_file_names.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <ctime>
#include <memory>

#include "machine/ascii.h"

namespace bkt {

namespace {

// As many links as the kernel follows in one path before it gives up.
constexpr int max_link_hops = 40;
constexpr std::string_view temporary_infix = ".saving-";
constexpr std::string_view unique_part = "XXXXXX";

struct DirectoryCloser {
    void operator()(DIR* directory) const { ::closedir(directory); }
};
using Directory = std::unique_ptr<DIR, DirectoryCloser>;

// The kernel's protected_symlinks rule: a link in a sticky folder that anyone
// may write in is followed only when it belongs to whoever follows it or to
// the folder's owner, since anyone else may have planted it there. False with
// errno set when the link is not to be followed.
bool may_follow(const std::filesystem::path& link, const struct stat& link_status) {
    std::filesystem::path folder = link.parent_path();
    if (folder.empty()) folder = ".";
    struct stat folder_status {};
    if (::stat(folder.c_str(), &folder_status) != 0) return false;
    const bool shared =
        (folder_status.st_mode & S_ISVTX) != 0 && (folder_status.st_mode & S_IWOTH) != 0;
    if (!shared || link_status.st_uid == ::geteuid() || link_status.st_uid == folder_status.st_uid)
        return true;
    errno = EACCES;
    return false;
}

bool is_unique_part_character(char c) {
    return ascii::is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

}  // namespace

std::filesystem::path follow_links(const std::filesystem::path& path) {
    std::filesystem::path current = path;
    for (int hop = 0; hop <= max_link_hops; ++hop) {
        struct stat entry {};
        if (::lstat(current.c_str(), &entry) != 0 || !S_ISLNK(entry.st_mode)) return current;
        if (hop == max_link_hops) break;
        if (!may_follow(current, entry)) return {};
        // One byte more than the link should need shows a link that grew meanwhile.
        std::string target(std::size_t(entry.st_size > 0 ? entry.st_size : PATH_MAX) + 1, '\0');
        const ssize_t length = ::readlink(current.c_str(), target.data(), target.size());
        if (length < 0) return {};
        if (std::size_t(length) == target.size()) {
            errno = ENAMETOOLONG;
            return {};
        }
        target.resize(std::size_t(length));
        const std::filesystem::path next(target);
        current = next.is_absolute() ? next : current.parent_path() / next;
    }
    errno = ELOOP;
    return {};
}

std::string temporary_file_pattern(const std::filesystem::path& target) {
    return target.string() + std::string(temporary_infix) + std::string(unique_part);
}

bool is_temporary_file_name(std::string_view name, std::string_view target_name) {
    const std::size_t prefix_size = target_name.size() + temporary_infix.size();
    if (name.size() != prefix_size + unique_part.size()) return false;
    if (name.substr(0, target_name.size()) != target_name) return false;
    if (name.substr(target_name.size(), temporary_infix.size()) != temporary_infix) return false;
    for (char c : name.substr(prefix_size))
        if (!is_unique_part_character(c)) return false;
    return true;
}

void remove_stale_temporary_files(const std::filesystem::path& target, int stale_after_s) {
    std::filesystem::path folder = target.parent_path();
    if (folder.empty()) folder = ".";
    const int folder_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder_fd < 0) return;
    const Directory directory(::fdopendir(folder_fd));
    if (!directory) {
        ::close(folder_fd);
        return;
    }
    const std::string target_name = target.filename().string();
    const std::time_t stale_before_s = std::time(nullptr) - stale_after_s;
    while (const dirent* entry = ::readdir(directory.get())) {
        if (!is_temporary_file_name(entry->d_name, target_name)) continue;
        struct stat file {};
        if (::fstatat(folder_fd, entry->d_name, &file, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (!S_ISREG(file.st_mode) || file.st_mtime >= stale_before_s) continue;
        ::unlinkat(folder_fd, entry->d_name, 0);
    }
}

}  // namespace bkt
