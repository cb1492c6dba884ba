// The disk store on odd files: what it refuses to read, how much it reads, how
// it finds the file behind links, and which names it takes for its own.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>

#include "platform/disk_file_names.h"
#include "platform/disk_file_store.h"
#include "temp_folder_test_support.h"

namespace bkt {
namespace {

namespace fs = std::filesystem;

// Gives each test its own temporary folder, dir_, and a new store. The store remembers what it has
// read, so a read in one test cannot affect a save in another.
class DiskStore : public testing::TempFolderTest {
  protected:
    // Lists one folder without descending into it. The names are sorted because directory_iterator
    // promises no order, and comparing the full list also exposes temporary files left behind.
    std::vector<std::string> names_in(const fs::path& folder) const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    DiskFileStore store_;
};

// Opening a FIFO for reading normally blocks until a writer comes, and /dev/zero never ends, so a
// store that simply opened and read would hang here. Links are judged by what they lead to: one to
// a regular file is read, one to a folder or device is refused.
TEST_F(DiskStore, ReadsOnlyARegularFile) {
    ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0644), 0);
    fs::create_symlink("/dev/zero", dir_ / "zero");
    fs::create_symlink("/dev/null", dir_ / "null");
    fs::create_directory(dir_ / "folder");
    fs::create_symlink("folder", dir_ / "link-to-folder");
    for (const char* name : {"fifo", "zero", "null", "folder", "link-to-folder"}) {
        const FileRead read = store_.read(dir_ / name);
        EXPECT_EQ(read.error, "Path/File access error") << name;
        EXPECT_EQ(read.text, "") << name;
    }
    put("real", "12.5\r\n");
    fs::create_symlink("real", dir_ / "link-to-real");
    EXPECT_EQ(store_.read(dir_ / "link-to-real").text, "12.5\r\n");
    EXPECT_EQ(store_.read(dir_ / "link-to-real").error, "");
}

TEST_F(DiskStore, ReadsOnlyTheStartOfALongFile) {
    // 100 MB, nearly all of it a hole in the file.
    const fs::path path = put("huge", "77\r\n");
    // Grows the file with zero bytes. The read must stop at read_limit_bytes and still report
    // success, not an error about the size.
    fs::resize_file(path, 100'000'000);
    const FileRead read = store_.read(path);
    EXPECT_EQ(read.error, "");
    ASSERT_EQ(read.text.size(), DiskFileStore::read_limit_bytes);
    EXPECT_EQ(read.text.substr(0, 4), "77\r\n");

    const std::string just_fits(DiskFileStore::read_limit_bytes, '7');
    EXPECT_EQ(store_.read(put("fits", just_fits)).text, just_fits);
}

// A relative link is resolved from the folder the link is in, not from the working folder:
// "keep/relative" names pace.dat inside keep. "twice" passes through three links: twice, absolute,
// relative. A missing end is no error, so "dangling" gives the path where the file would be, and a
// name that does not exist gives itself.
TEST_F(DiskStore, FollowsLinksToTheFileAtTheEndOfTheChain) {
    put("keep/pace.dat", "1\r\n");
    fs::create_symlink("pace.dat", dir_ / "keep" / "relative");
    fs::create_symlink(dir_ / "keep" / "relative", dir_ / "absolute");
    fs::create_symlink("keep/../absolute", dir_ / "twice");
    fs::create_symlink("keep/missing.dat", dir_ / "dangling");
    const std::pair<const char*, fs::path> cases[] = {
        {"keep/pace.dat", dir_ / "keep" / "pace.dat"},
        {"keep/relative", dir_ / "keep" / "pace.dat"},
        {"absolute", dir_ / "keep" / "pace.dat"},
        {"twice", dir_ / "keep" / ".." / "keep" / "pace.dat"},
        {"dangling", dir_ / "keep" / "missing.dat"},
        {"not-there", dir_ / "not-there"},
    };
    // weakly_canonical folds the ".." parts and accepts paths whose end does not exist, which the
    // last two cases need.
    for (const auto& [name, target] : cases)
        EXPECT_EQ(fs::weakly_canonical(follow_links(dir_ / name)), fs::weakly_canonical(target))
            << name;

    fs::create_symlink("loop-b", dir_ / "loop-a");
    fs::create_symlink("loop-a", dir_ / "loop-b");
    // Cleared first, so that the ELOOP below can come from this call alone. An empty path is the
    // sign of failure, and errno holds the reason.
    errno = 0;
    EXPECT_EQ(follow_links(dir_ / "loop-a"), fs::path());
    EXPECT_EQ(errno, ELOOP);
}

// The new text goes to the link's target, while the link keeps its own relative text and the
// target its mode 0640. This store has read nothing beforehand, and the save still goes through.
TEST_F(DiskStore, ReplacesTheFileBehindALinkAndKeepsTheLink) {
    const fs::path target = put("keep/pace.dat", "12.5\r\n");
    ::chmod(target.c_str(), 0640);
    fs::create_symlink("keep/pace.dat", dir_ / "BKTSav.dat");
    EXPECT_EQ(store_.replace(dir_ / "BKTSav.dat", "13.5\r\n"), "");
    EXPECT_TRUE(fs::is_symlink(dir_ / "BKTSav.dat"));
    EXPECT_EQ(fs::read_symlink(dir_ / "BKTSav.dat"), "keep/pace.dat");
    EXPECT_EQ(contents(target), "13.5\r\n");
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::mask, fs::perms(0640));
    // Neither the link's folder nor the target's may keep a temporary file.
    EXPECT_EQ(names_in(dir_), (std::vector<std::string>{"BKTSav.dat", "keep"}));
    EXPECT_EQ(names_in(dir_ / "keep"), std::vector<std::string>{"pace.dat"});
}

TEST_F(DiskStore, AChainOfLinksThatLoopsIsNotWritten) {
    fs::create_symlink("other", dir_ / "BKTSav.dat");
    fs::create_symlink("BKTSav.dat", dir_ / "other");
    EXPECT_EQ(store_.replace(dir_ / "BKTSav.dat", "13.5\r\n"), "Path/File access error");
    EXPECT_EQ(names_in(dir_), (std::vector<std::string>{"BKTSav.dat", "other"}));
}

struct SwapCase {
    const char* name;
    // Changes what BKTSav.dat leads to after the read.
    std::function<void(const fs::path& dir)> swap;
    std::string error;  // what the save says; empty: it saves
    // Null when the save is refused and no file may hold the new text.
    const char* saved;  // the file that then holds the new text, relative to the folder
};

// Between reading and saving, the name may come to lead elsewhere. The store then refuses, and it
// does so even if the path is the same but another file has been renamed into its place. A target
// that has vanished is different: there is nothing to overwrite, so a.dat is created again through
// the link.
TEST_F(DiskStore, SavesOnlyWhileTheNameLeadsToTheFileThatWasRead) {
    const SwapCase cases[] = {
        {"nothing changed", [](const fs::path&) {}, "", "a.dat"},
        {"the link now leads to another file",
         [](const fs::path& dir) {
             // Removes the link itself; a.dat stays.
             fs::remove(dir / "BKTSav.dat");
             fs::create_symlink("b.dat", dir / "BKTSav.dat");
         },
         "Path/File access error", nullptr},
        {"the file the link leads to was replaced",
         [](const fs::path& dir) {
             // The stream is a temporary, so the file is written and closed at the end of this
             // statement, before the rename puts it in place of a.dat.
             std::ofstream(dir / "a.new") << "99\r\n";
             fs::rename(dir / "a.new", dir / "a.dat");
         },
         "Path/File access error", nullptr},
        // Nothing is there to protect: the save makes the file anew.
        {"the file the link leads to was removed",
         [](const fs::path& dir) { fs::remove(dir / "a.dat"); }, "", "a.dat"},
    };
    for (const SwapCase& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir_ / "case");
        const fs::path dir = dir_ / "case";
        put("case/a.dat", "12.5\r\n");
        put("case/b.dat", "77\r\n");
        fs::create_symlink("a.dat", dir / "BKTSav.dat");
        // A store of its own for each case, as a remembered read from the case before could decide
        // the result.
        DiskFileStore store;
        ASSERT_EQ(store.read(dir / "BKTSav.dat").text, "12.5\r\n");
        c.swap(dir);
        EXPECT_EQ(store.replace(dir / "BKTSav.dat", "13.5\r\n"), c.error);
        for (const char* name : {"a.dat", "b.dat"}) {
            if (!fs::exists(dir / name)) continue;
            // The null test must come first, because comparing a string with a null pointer is
            // undefined. Every other file must not hold the new text.
            const bool saved = c.saved && std::string(name) == c.saved;
            EXPECT_EQ(contents(dir / name) == "13.5\r\n", saved) << name;
        }
        // Three names are a.dat, b.dat and the link; one more would be a leftover temporary file.
        EXPECT_EQ(names_in(dir).size(), fs::exists(dir / "a.dat") ? 3u : 2u);
    }
}

// Renaming a new file over an old one needs write permission on the folder only, so the mode of
// the file itself has to be respected separately. The refused save leaves both the text and the
// folder as they were.
TEST_F(DiskStore, AFileTheUserMayNotWriteIsNotReplaced) {
    // Root may write any file: the mode alone proves nothing then.
    if (::geteuid() == 0) GTEST_SKIP() << "runs as root, who may write a file of mode 444";
    const fs::path path = put("BKTSav.dat", "12.5\r\n");
    ::chmod(path.c_str(), 0444);
    ASSERT_EQ(store_.read(path).error, "");
    EXPECT_EQ(store_.replace(path, "13.5\r\n"), "Permission denied");
    EXPECT_EQ(contents(path), "12.5\r\n");
    EXPECT_EQ(names_in(dir_), std::vector<std::string>{"BKTSav.dat"});
}

struct StickyCase {
    const char* name;
    // In octal, where the leading 1 is the sticky bit and the last digit holds the rights of
    // everyone else.
    unsigned folder_mode;
    bool folder_of_another;  // the folder belongs to user nobody
    bool link_of_another;    // the link belongs to user nobody
    bool followed;
};

// In a folder that is both sticky and writable by everyone, a link is followed if it belongs to
// the user running the program or to the folder's owner, the same rule Linux applies with
// protected_symlinks. If either property of the folder is missing, as with 0777 or 01775, the
// link's owner does not matter.
TEST_F(DiskStore, ALinkInASharedStickyFolderIsFollowedOnlyWhenItsOwnerMayBeTrusted) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give links and folders to another user";
    constexpr uid_t nobody = 65534;
    const StickyCase cases[] = {
        {"another's link in a shared sticky folder", 01777, false, true, false},
        {"my own link there", 01777, false, false, true},
        {"the folder owner's link there", 01777, true, true, true},
        {"another's link in a shared folder without the sticky bit", 0777, false, true, true},
        {"another's link in a sticky folder only its group may write", 01775, false, true, true},
    };
    const fs::path target = put("keep/pace.dat", "12.5\r\n");
    for (const StickyCase& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = dir_ / "shared";
        fs::remove_all(folder);
        fs::create_directory(folder);
        // Set explicitly, because the mode create_directory gives is cut down by the umask.
        ASSERT_EQ(::chmod(folder.c_str(), c.folder_mode), 0);
        if (c.folder_of_another) {
            ASSERT_EQ(::chown(folder.c_str(), nobody, nobody), 0);
        }
        fs::create_symlink(target, folder / "BKTSav.dat");
        if (c.link_of_another) {
            // lchown changes the owner of the link; chown would follow it and change the target
            // instead.
            ASSERT_EQ(::lchown((folder / "BKTSav.dat").c_str(), nobody, nobody), 0);
        }

        errno = 0;
        EXPECT_EQ(follow_links(folder / "BKTSav.dat"), c.followed ? target : fs::path());
        if (!c.followed) {
            EXPECT_EQ(errno, EACCES);
        }
        DiskFileStore store;
        const FileRead read = store.read(folder / "BKTSav.dat");
        EXPECT_EQ(read.error, c.followed ? "" : "Permission denied");
        EXPECT_EQ(store.replace(folder / "BKTSav.dat", "13.5\r\n"),
                  c.followed ? "" : "Permission denied");
        EXPECT_EQ(contents(target), c.followed ? "13.5\r\n" : "12.5\r\n");
        // Puts the old text back, since a case whose link is followed leaves 13.5 in the target,
        // which all cases share.
        std::ofstream(target) << "12.5\r\n";
    }
}

TEST(DiskStoreNames, TemporaryFilesSayWhatTheyAre) {
    // The six X at the end are what mkstemp replaces. The temporary name stays in the target's
    // folder, and so on the same file system, where a rename can work.
    const std::string pattern = temporary_file_pattern(fs::path("some/folder/BKTSav.dat"));
    EXPECT_EQ(pattern, "some/folder/BKTSav.dat.saving-XXXXXX");

    // A name is accepted if it is the exact file name, ".saving-" and six ASCII letters or digits.
    // Five or seven characters, punctuation, other case in the file name or anything in front make
    // it someone else's file.
    const std::pair<const char*, bool> cases[] = {
        {"BKTSav.dat.saving-a1B2c3", true},
        {"BKTSav.dat.saving-000000", true},
        {"BKTSav.dat.saving-XXXXXX", true},
        {"BKTSav.dat.saving-a1B2c", false},
        {"BKTSav.dat.saving-a1B2c34", false},
        {"BKTSav.dat.saving-a1-2c3", false},
        {"BKTSav.dat.saving-a1.2c3", false},
        {"BKTSav.dat.a1B2c3", false},  // the old name, too like a user's own file
        {"bktsav.dat.saving-a1B2c3", false},
        {"xBKTSav.dat.saving-a1B2c3", false},
        {"BKTSav.dat", false},
        {"", false},
    };
    for (const auto& [name, ours] : cases)
        EXPECT_EQ(is_temporary_file_name(name, "BKTSav.dat"), ours) << name;
}

TEST_F(DiskStore, RemovesOnlyStaleTemporaryFilesOfItsOwn) {
    // Writes the file first and sets its time back afterwards, as writing would make it new again.
    const auto aged = [&](const std::string& name, std::chrono::seconds age) {
        put(name, "9\r\n");
        fs::last_write_time(dir_ / name, fs::file_time_type::clock::now() - age);
    };
    put("BKTSav.dat", "12.5\r\n");
    // Of the four, just this one goes: its name fits and it is 66 seconds old. The next fits but
    // is 30 seconds old, "abc" is too short a suffix, and the last belongs to another file; the
    // age of 600 seconds does not matter for those two.
    aged("BKTSav.dat.saving-a1B2c3", std::chrono::seconds(61 + 5));
    aged("BKTSav.dat.saving-young0", std::chrono::seconds(30));
    aged("BKTSav.dat.saving-abc", std::chrono::seconds(600));
    aged("Other.dat.saving-a1B2c3", std::chrono::seconds(600));
    store_.remove_stale_temporaries(dir_ / "BKTSav.dat");
    EXPECT_EQ(names_in(dir_),
              (std::vector<std::string>{"BKTSav.dat", "BKTSav.dat.saving-abc",
                                        "BKTSav.dat.saving-young0", "Other.dat.saving-a1B2c3"}));
}

}  // namespace
}  // namespace bkt
