/*
 * Checks how one number, the pace, travels between memory and a small text file: parsing the text,
 * formatting the line, and reading, creating and replacing the file. The first tests and the error
 * table need no file. The tests on the SettingsFileOnDisk fixture go through a DiskFileStore in a
 * temporary folder of their own. Failures come back as message text, in the error field of a read
 * or as the result of a write.
 */
#include "flow/settings_file.h"
#include "platform/disk_file_store.h"
#include "temp_folder_test_support.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cfloat>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

namespace bkt {
namespace {

namespace fs = std::filesystem;

// The settings file on the local disk, as the runner keeps it.
SettingsRead read_settings_file(const fs::path& path) {
    // Each call makes its own store, so no store object carries over from a write to the read that
    // checks it.
    DiskFileStore disk;
    return read_settings(disk, path);
}
std::string write_settings_file(const fs::path& path, float pace) {
    DiskFileStore disk;
    return write_settings(disk, path, pace);
}

struct ReadCase {
    const char* text;
    float pace;
};

TEST(SettingsFileReader, TakesTheFirstItemAsANumber) {
    // A comma, a blank or a line end closes the item, and the longest leading number in it counts:
    // "1e3xyz" gives 1000, and "1.5E" gives 1.5 because an exponent without digits is dropped. D
    // works as an exponent letter like E, so "25d-1" is 25 / 10 = 2.5. Text without a number gives
    // 0, and so does a number too large for a float, such as 1E+40, rather than infinity.
    const ReadCase cases[] = {
        {"0\r\n", 0},
        {"12.5\r\n", 12.5f},
        {"  7\r\n", 7},
        {"-3.5\r\n", -3.5f},
        {"163.8\r\n", 163.8f},
        {".5\r\n", 0.5f},
        {"+9", 9},
        {"900", 900},
        {"5,6\r\n", 5},
        {"5 6\r\n", 5},
        {"42\r\n17\r\n", 42},
        {"2D2\r\n", 200},
        {"25d-1", 2.5f},
        {"1.5E+3", 1500},
        {"1e3xyz", 1000},
        {"1.5E", 1.5f},
        {"7.", 7},
        {"abc\r\n", 0},
        {"x12\r\n", 0},
        {"\r\n", 0},
        {"\r\n12\r\n", 0},
        {"", 0},
        {"   ", 0},
        {",5", 0},
        {".", 0},
        {"-", 0},
        {"1E+40\r\n", 0},
        {"-1E+39\r\n", 0},
        {"1D+400", 0},
        {"3.402823E+38", 3.402823e38f},
        {"1E-50", 0},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(std::string("text: ") + c.text);
        EXPECT_EQ(pace_from_settings_text(c.text), c.pace);
    }
}

TEST(SettingsFileReader, ConvertsStraightToTheNearestFloat) {
    // 1.00000005960464477539 lies exactly halfway between two floats; a digit
    // further on decides. Going through a double first would round it down.
    EXPECT_EQ(pace_from_settings_text("1.000000059604644775390625001"), std::nextafter(1.0f, 2.0f));
    EXPECT_EQ(pace_from_settings_text("0.1"), 0.1f);
}

// The form has no zero before the point, no blank or plus sign before a positive number, and few
// enough digits that 90.9f prints as 90.9 and not as its longer binary value.
TEST(SettingsFileLine, IsTheBareNumberFormWithCrLf) {
    const std::pair<float, const char*> cases[] = {
        {900, "900\r\n"}, {90.9f, "90.9\r\n"},   {0.5f, ".5\r\n"},
        {-3, "-3\r\n"},   {163.8f, "163.8\r\n"},
    };
    for (const auto& [pace, line] : cases) EXPECT_EQ(settings_file_line(pace), line) << pace;
}

TEST(SettingsFileLine, ReadsBackAsTheSamePace) {
    // The expected value is what std::stof makes of the printed line, not the pace itself. Digits
    // lost in printing, as with 1/3, therefore do not fail the test; only a parser that disagrees
    // with the text does.
    for (float pace : {163.8f, 0.5f, 1.0f / 3.0f, 12345.67f, -0.001f, 146.7f, 1e-3f})
        EXPECT_EQ(pace_from_settings_text(settings_file_line(pace)),
                  std::stof(settings_file_line(pace)))
            << pace;
}

class SettingsFileOnDisk : public testing::TempFolderTest {};

TEST_F(SettingsFileOnDisk, ReadsThePaceOrNamesTheFailure) {
    EXPECT_EQ(read_settings_file(put("BKTSav.dat", "146.7\r\n")).pace, 146.7f);
    EXPECT_EQ(read_settings_file(put("BKTSav.dat", "146.7\r\n")).error, "");

    const SettingsRead missing = read_settings_file(dir_ / "none.dat");
    EXPECT_EQ(missing.error, "File not found");

    // Zero bytes are an error for the file read, although pace_from_settings_text gives 0 for the
    // same text.
    const SettingsRead empty = read_settings_file(put("empty.dat", ""));
    EXPECT_EQ(empty.error, "Input past end of file");

    // A file with characters but no number is no failure: it reads 0.
    const SettingsRead blank_line = read_settings_file(put("blank.dat", "\r\n"));
    EXPECT_EQ(blank_line.error, "");
    EXPECT_EQ(blank_line.pace, 0);

    fs::create_directory(dir_ / "folder.dat");
    EXPECT_EQ(read_settings_file(dir_ / "folder.dat").error, "Path/File access error");
}

// From 16777216 on, neighbouring floats lie 2 apart, so adding 1 rounds back to the same value.
// Only the upper side is held: 16777215 stays as it is and -1e30 passes through. The limit belongs
// to reading the file, since pace_from_settings_text returns 3.402823E+38 in full.
TEST_F(SettingsFileOnDisk, HoldsThePaceWithinWhatThePassCounterReaches) {
    // The counter adds 1 to a float: it stops at 2^24 = 16777216.
    const ReadCase cases[] = {
        {"1e30\r\n", 16777216},
        {"3e7\r\n", 16777216},
        {"16777217\r\n", 16777216},
        {"3.402823E+38", 16777216},
        {"16777216", 16777216},
        {"16777215", 16777215},
        {"146.7\r\n", 146.7f},
        {"-1e30", -1e30f},
        {".5", 0.5f},
        {"0", 0},
    };
    for (const ReadCase& c : cases)
        EXPECT_EQ(read_settings_file(put("BKTSav.dat", c.text)).pace, c.pace) << c.text;
}

TEST_F(SettingsFileOnDisk, AFirstStartGetsAFileHoldingZeroAndNothingElseIsTouched) {
    DiskFileStore disk;
    EXPECT_EQ(create_first_settings(disk, dir_ / "BKTSav.dat"), "");
    EXPECT_EQ(contents(dir_ / "BKTSav.dat"), "0\r\n");
    EXPECT_EQ(read_settings(disk, dir_ / "BKTSav.dat").pace, 0);

    // An existing file counts as success and keeps its bytes, so a saved pace survives a later
    // start.
    const fs::path kept = put("kept/BKTSav.dat", "12.5\r\n");
    EXPECT_EQ(create_first_settings(disk, kept), "");
    EXPECT_EQ(contents(kept), "12.5\r\n");

    // A link that leads nowhere is not followed: nothing is made at its end.
    fs::create_directory(dir_ / "linked");
    // A relative link target is resolved from the folder that holds the link, so this one points
    // at elsewhere.dat directly in dir_, where the check below looks.
    fs::create_symlink("../elsewhere.dat", dir_ / "linked" / "BKTSav.dat");
    EXPECT_EQ(create_first_settings(disk, dir_ / "linked" / "BKTSav.dat"), "");
    EXPECT_FALSE(fs::exists(dir_ / "elsewhere.dat"));

    EXPECT_EQ(create_first_settings(disk, dir_ / "no-such-folder" / "BKTSav.dat"),
              "Path/File access error");
}

TEST_F(SettingsFileOnDisk, ReadsALongFileToItsFirstItem) {
    // The number starts after 10000 blanks, so a reader that looked only at a short first block
    // would find no number and give 0.
    EXPECT_EQ(read_settings_file(
                  put("long.dat", std::string(10000, ' ') + "77 " + std::string(10000, 'x')))
                  .pace,
              77);
}

TEST_F(SettingsFileOnDisk, WritingReplacesTheFileAndLeavesNothingElse) {
    const fs::path path = put("BKTSav.dat", "0\r\n");
    ::chmod(path.c_str(), 0640);
    // A new file renamed over the old one brings its own mode, so the 0640 set above survives only
    // if the write carries it over.
    EXPECT_EQ(write_settings_file(path, 163.8f), "");
    EXPECT_EQ(contents(path), "163.8\r\n");
    EXPECT_EQ(entries(), 1u);
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::mask,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

    // A longer old text leaves no tail behind.
    put("BKTSav.dat", "12345678901234567890\r\n");
    EXPECT_EQ(write_settings_file(path, 0.5f), "");
    EXPECT_EQ(contents(path), ".5\r\n");
}

TEST_F(SettingsFileOnDisk, WritingCreatesAMissingFile) {
    EXPECT_EQ(write_settings_file(dir_ / "BKTSav.dat", 12), "");
    EXPECT_EQ(contents(dir_ / "BKTSav.dat"), "12\r\n");
    EXPECT_EQ(entries(), 1u);
}

TEST_F(SettingsFileOnDisk, AFailedWriteLeavesTheOldFileAndNoTemporaryFile) {
    // The name fits, the name of a temporary file beside it does not: the write
    // fails before anything is created, whoever runs the test.
    const std::string long_name(250, 'b');
    // File names are commonly limited to 255 bytes, so 250 leaves room for only five more.
    const fs::path path = put(long_name, "42\r\n");
    EXPECT_EQ(write_settings_file(path, 7), "Path/File access error");
    EXPECT_EQ(contents(path), "42\r\n");
    EXPECT_EQ(entries(), 1u);
}

TEST_F(SettingsFileOnDisk, AFailedRenameRemovesTheTemporaryFile) {
    // A folder in the file's place: the temporary file is written, the rename
    // over the folder fails.
    fs::create_directory(dir_ / "BKTSav.dat");
    // The file inside shows whether the folder's content survived. entries() counts only the top
    // level, so it does not add to the 1 expected below.
    put("BKTSav.dat/keep", "x");
    EXPECT_NE(write_settings_file(dir_ / "BKTSav.dat", 7), "");
    EXPECT_TRUE(fs::is_directory(dir_ / "BKTSav.dat"));
    EXPECT_EQ(contents(dir_ / "BKTSav.dat/keep"), "x");
    EXPECT_EQ(entries(), 1u);
}

TEST_F(SettingsFileOnDisk, AMissingFolderIsReported) {
    EXPECT_EQ(write_settings_file(dir_ / "no-such-folder" / "BKTSav.dat", 7),
              "Path/File access error");
    // Zero entries also shows that the failed write did not make the missing folder.
    EXPECT_EQ(entries(), 0u);
}

TEST(SettingsFileErrors, NameTheFailureTheWayThePcDid) {
    // ENOENT gives the general access error here, while reading a missing file reports "File not
    // found", so that text does not come from this mapping of ENOENT.
    const std::pair<int, const char*> cases[] = {
        {ENOSPC, "Disk full"},
        {EDQUOT, "Disk full"},
        {EACCES, "Permission denied"},
        {EPERM, "Permission denied"},
        {EROFS, "Read-only file system"},
        {ESTALE, "Path/File access error"},
        {EIO, "Device I/O error"},
        {EISDIR, "Path/File access error"},
        {ENOENT, "Path/File access error"},
    };
    for (const auto& [error, text] : cases) EXPECT_EQ(file_error_text(error), text) << error;
}

}  // namespace
}  // namespace bkt
