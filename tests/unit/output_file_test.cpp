/*
 * Exercises write_output_file and check_output_path against real files, links and devices. Both
 * answer with an error text, where an empty string means success, so the tests compare texts
 * instead of catching exceptions. Each test works in a folder of its own that SetUp makes and
 * TearDown removes; path() builds names inside it, text() reads the bytes back, and names() lists
 * what is left there. That listing is how most write tests notice a stray temporary file.
 */
#include "app/output_file.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace bkt {
namespace {

namespace fs = std::filesystem;

// A fresh folder per test, removed afterwards.
class OutputFile : public ::testing::Test {
  protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The test name and process id together keep tests that run at the same time in separate
        // processes out of each other's folder.
        folder_ = fs::temp_directory_path() / ("bkt_output_file_" + std::string(info->name()) +
                                               "_" + std::to_string(::getpid()));
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }
    std::string path(const std::string& name) const { return (folder_ / name).string(); }
    std::string text(const std::string& name) const {
        std::ifstream in(path(name), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // The names in the folder, to see that no temporary file stays.
    std::vector<std::string> names() const {
        std::vector<std::string> found;
        for (const auto& entry : fs::directory_iterator(folder_))
            found.push_back(entry.path().filename().string());
        // directory_iterator gives entries in no fixed order, so sorting is what lets tests
        // compare with a literal list.
        std::sort(found.begin(), found.end());
        return found;
    }

    fs::path folder_;
};

TEST_F(OutputFile, ANewFileGetsTheBytesAndTheUsualMode) {
    // The mask belongs to the whole process, so it is set only around the write and then put back.
    // With 022 a file asked for as 0666 ends up as 0644, whatever mask the test was started with.
    const mode_t mask = ::umask(022);
    EXPECT_EQ(write_output_file(path("new.txt"), std::string("a\0b", 3)), "");
    ::umask(mask);
    EXPECT_EQ(text("new.txt"), std::string("a\0b", 3));
    // The 07777 below drops the file type bits from st_mode and leaves the permission bits.
    struct stat status {};
    ASSERT_EQ(::stat(path("new.txt").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0644u);
    EXPECT_EQ(names(), std::vector<std::string>{"new.txt"});
}

TEST_F(OutputFile, AReplacedFileKeepsItsModeAndNoTemporaryFileStays) {
    // The old text is longer than the new one, so a write that did not shorten the file would
    // leave a tail and fail the comparison.
    std::ofstream(path("old.txt")) << "a much longer old text";
    ::chmod(path("old.txt").c_str(), 0600);
    EXPECT_EQ(write_output_file(path("old.txt"), "new"), "");
    EXPECT_EQ(text("old.txt"), "new");
    struct stat status {};
    ASSERT_EQ(::stat(path("old.txt").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0600u);
    EXPECT_EQ(names(), std::vector<std::string>{"old.txt"});
}

TEST_F(OutputFile, ALinkStaysALinkAndItsTargetGetsTheBytes) {
    std::ofstream(path("target.txt")) << "old";
    // A relative link target is resolved from the link's own folder, not from the current one, so
    // this points at the file just made.
    fs::create_symlink("target.txt", path("link.txt"));
    EXPECT_EQ(write_output_file(path("link.txt"), "new"), "");
    EXPECT_TRUE(fs::is_symlink(path("link.txt")));
    EXPECT_EQ(text("target.txt"), "new");
    EXPECT_EQ(names(), (std::vector<std::string>{"link.txt", "target.txt"}));
}

TEST_F(OutputFile, FailuresNameThePathAndTheCause) {
    const struct {
        std::string path;
        std::string error;
    } cases[] = {
        {"/dev/full", "cannot write /dev/full: No space left on device"},
        {path("missing/a.png"), "cannot write " + path("missing/a.png") + ": No such file"},
        {path(""), "cannot write " + path("") + ": Is a directory"},
    };
    // Only the start is compared, so a case may leave off the end of the system's message, as "No
    // such file" does. path("") is the folder itself with a slash at its end.
    for (const auto& c : cases) {
        const std::string error = write_output_file(c.path, "bytes");
        EXPECT_EQ(error.substr(0, c.error.size()), c.error) << c.path;
    }
    EXPECT_TRUE(names().empty());
}

// A rename over a file ignores the file's own mode: a read-only file is
// refused first. Run as a user without the power to write past modes (root's
// test gives the work to a child that becomes nobody).
TEST_F(OutputFile, AFileTheUserMayNotWriteIsNotReplaced) {
    std::ofstream(path("locked.png")) << "old";
    ::chmod(path("locked.png").c_str(), 0444);
    ::chmod(folder_.c_str(), 0777);  // the folder would let the rename through
    // Giving up root cannot be undone in this process, so a child does it and reports through its
    // exit code.
    const pid_t child = ::fork();
    if (child == 0) {
        constexpr uid_t nobody = 65534;
        // The group has to change first: after setuid the process no longer has the right to call
        // setgid.
        if (::geteuid() == 0 && (::setgid(nobody) != 0 || ::setuid(nobody) != 0)) _exit(3);
        const std::string error = write_output_file(path("locked.png"), "new");
        // _exit skips the destructors and exit handlers copied from the parent, so the child
        // neither removes the shared folder nor reports test results of its own.
        _exit(error == "cannot write " + path("locked.png") + ": Permission denied" ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: not refused as it should be; 3: cannot become nobody";
    EXPECT_EQ(text("locked.png"), "old");
    EXPECT_EQ(names(), std::vector<std::string>{"locked.png"});
}

TEST_F(OutputFile, ADeviceIsWrittenDirectly) {
    EXPECT_EQ(write_output_file("/dev/null", "bytes"), "");
    struct stat status {};
    ASSERT_EQ(::stat("/dev/null", &status), 0);
    // Replacing by rename would have left a regular file where the device node was.
    EXPECT_TRUE(S_ISCHR(status.st_mode));
}

TEST_F(OutputFile, PathsAreCheckedWithoutBeingTouched) {
    std::ofstream(path("old.txt")) << "old";
    fs::create_directory(path("folder"));
    const struct {
        std::string path;
        std::string error;  // the start of it; empty: writable
    } cases[] = {
        {path("new.txt"), ""},
        {path("old.txt"), ""},
        {"/dev/null", ""},
        {"/dev/full", ""},  // writable; that it is full shows only when written
        {path("folder"), "cannot write " + path("folder") + ": it is a folder"},
        {path("none/a.png"),
         "cannot write " + path("none/a.png") + ": there is no folder " + path("none")},
        {path("old.txt/a.png"), "cannot write " + path("old.txt/a.png") + ": Not a directory"},
        {"", "an output file needs a name"},
    };
    // An empty expected error needs a branch of its own: as a prefix it would match every message
    // and prove nothing.
    for (const auto& c : cases) {
        const std::string error = check_output_path(c.path);
        if (c.error.empty())
            EXPECT_EQ(error, "") << c.path;
        else
            EXPECT_EQ(error.substr(0, c.error.size()), c.error) << c.path;
    }
    EXPECT_EQ(text("old.txt"), "old");
    EXPECT_EQ(names(), (std::vector<std::string>{"folder", "old.txt"}));
}

}  // namespace
}  // namespace bkt
