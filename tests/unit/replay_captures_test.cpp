// A replay's capture files: made new, never through a link or over a file; a
// later capture of the same name rewrites only the file the replay made.
#include "app/replay_captures.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "temp_folder_test_support.h"

namespace bkt {
namespace {

namespace fs = std::filesystem;

class NewFiles : public testing::TempFolderTest {};

TEST_F(NewFiles, AreMadeOnceAndRewrittenThroughTheirOwnFile) {
    NewFileWriter writer;
    const std::string path = (dir_ / "a.txt").string();
    EXPECT_EQ(writer.write(path, "first"), "");
    EXPECT_EQ(writer.write(path, "2nd"), "");
    EXPECT_EQ(contents(path), "2nd");

    // Moved away and another file put in its place: the writer's own file
    // gets the bytes, the other one is left alone.
    fs::rename(path, dir_ / "moved.txt");
    put("a.txt", "someone else's");
    EXPECT_EQ(writer.write(path, "third"), "");
    EXPECT_EQ(contents(path), "someone else's");
    EXPECT_EQ(contents(dir_ / "moved.txt"), "third");
}

TEST_F(NewFiles, NeverGoThroughALinkOrOverAFile) {
    NewFileWriter writer;
    put("old.txt", "old");
    fs::create_symlink(dir_ / "target.txt", dir_ / "link.txt");
    EXPECT_NE(writer.write((dir_ / "old.txt").string(), "new").find("File exists"),
              std::string::npos);
    EXPECT_NE(writer.write((dir_ / "link.txt").string(), "new").find("File exists"),
              std::string::npos);
    EXPECT_EQ(contents(dir_ / "old.txt"), "old");
    EXPECT_FALSE(fs::exists(dir_ / "target.txt"));
}

TEST(PlainNames, OnlyANameInTheCurrentFolder) {
    for (const char* name : {"a.png", "match end.txt", "caf\xc3\xa9.txt", "a..b"})
        EXPECT_EQ(plain_name_problem(name), "") << name;
    for (const char* name : {"", "a/b", "/x", "../x", ".", "..", ".bashrc", "-rf", "a\x1b"})
        EXPECT_NE(plain_name_problem(name), "") << name;
    EXPECT_NE(plain_name_problem(std::string(256, 'a')), "");
    EXPECT_EQ(plain_name_problem(std::string(255, 'a')), "");
}

}  // namespace
}  // namespace bkt
