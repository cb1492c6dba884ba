// Writing a recording and reading it back, and the stores a recorded or
// replayed run puts in place of the disk.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/recording_file_stores.h"
#include "app/recording_reader.h"
#include "app/recording_writer.h"
#include "app/script_text.h"
#include "machine/cost_model.h"
#include "machine/key_buffer.h"
#include "machine_test_support.h"

namespace bkt {
namespace {

namespace fs = std::filesystem;

const std::string header = "# BOUNDARIUM KELVOR TIVASH recording, format 1\n";

// A recording file in a fresh temporary folder, removed afterwards.
class RecordingFile : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("bkt-recording-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A killed run may have left a folder of the same name if its process id comes round
        // again; its files must not leak into this test.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string path() const { return (dir_ / "run.rec").string(); }
    // Opens the file afresh on each call, so while a writer is still open it shows only what has
    // already been flushed.
    std::string text() const {
        std::ifstream in(path(), std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }

    fs::path dir_;
};

TEST_F(RecordingFile, WhatIsWrittenReadsBackAndEachLineIsOnDiskAtOnce) {
    std::string error;
    std::unique_ptr<RecordingWriter> writer = RecordingWriter::open(path(), error);
    ASSERT_TRUE(writer) << error;
    // Two keys at the same nanosecond: their order in the file is all that keeps "n" before enter.
    writer->key(1'000'000'123, "n");
    writer->key(1'000'000'123, keys::enter);
    // Flushed line by line: a run killed now leaves these lines behind.
    EXPECT_NE(text().find("at 1000000123ns enter\n"), std::string::npos) << text();
    // The first field is the text and the second the error; an empty error means that the settings
    // were read. Line ends and quotes must be escaped to stay within one line of the recording.
    writer->settings({"163.8\r\n\"x\"", ""});
    // The line break becomes a space, as otherwise "lines" would start a line of its own and be
    // read as an item.
    writer->comment("two\nlines");
    // The largest 64-bit unsigned number; the times below are the largest signed one. Neither
    // would survive a trip through a double.
    writer->seed(18446744073709551615u);
    writer->key(9'223'372'036'854'775'807, keys::up);
    // The length is given because the key contains a NUL byte, where a plain literal would end.
    // The next key is a lone byte that is not valid UTF-8, and it must come back unchanged too.
    writer->key(9'223'372'036'854'775'807, std::string("\0;", 2));
    writer->key(9'223'372'036'854'775'807, "\xe9");
    writer->stop(9'223'372'036'854'775'807, StopReason::window_closed);

    const std::string written = text();
    EXPECT_EQ(written.substr(0, header.size()), header);
    EXPECT_NE(written.find("\nsettings \"163.8\\r\\n\\\"x\\\"\"\n"), std::string::npos) << written;
    EXPECT_NE(written.find("\n# two lines\n"), std::string::npos) << written;

    const RecordingRead read = read_recording(written);
    ASSERT_EQ(read.script.error, "");
    EXPECT_FALSE(read.cut);
    ASSERT_EQ(read.script.seed, 18446744073709551615u);
    ASSERT_TRUE(read.script.settings);
    EXPECT_EQ(read.script.settings->text, "163.8\r\n\"x\"");
    const std::vector<std::string> keys_read = {"n", keys::enter, keys::up, std::string("\0;", 2),
                                                "\xe9"};
    // A recording gives each key a line of its own, so each is an item of its own.
    const InputScript& script = read.script.script;
    // Five keys and the stop make six items; the seed, the settings and the comment are not among
    // them.
    ASSERT_EQ(script.items.size(), keys_read.size() + 1);
    for (std::size_t i = 0; i < keys_read.size(); ++i) {
        EXPECT_EQ(script.keys_of(script.items[i]), std::vector<std::string>{keys_read[i]}) << i;
        EXPECT_EQ(script.items[i].time_ns, i < 2 ? 1'000'000'123 : 9'223'372'036'854'775'807) << i;
    }
    EXPECT_EQ(script.items.back().kind, ScriptItem::Kind::stop);
    EXPECT_EQ(script.items.back().stop_reason, StopReason::window_closed);
}

TEST_F(RecordingFile, SettingsMissingOrUnreadable) {
    std::string error;
    std::unique_ptr<RecordingWriter> writer = RecordingWriter::open(path(), error);
    ASSERT_TRUE(writer);
    // "File not found" is written as the word missing and turned back into the same message on
    // reading; other errors, like the one below, keep their own text.
    writer->settings({"", "File not found"});
    EXPECT_NE(text().find("\nsettings missing\n"), std::string::npos);
    const RecordingRead read = read_recording(text());
    ASSERT_TRUE(read.script.settings);
    EXPECT_EQ(read.script.settings->error, "File not found");

    // Opens the same path again; the read that follows must give the second error and nothing of
    // the first.
    ASSERT_TRUE(writer = RecordingWriter::open(path(), error));
    writer->settings({"", "Permission denied"});
    const RecordingRead unreadable = read_recording(text());
    ASSERT_TRUE(unreadable.script.settings);
    EXPECT_EQ(unreadable.script.settings->error, "Permission denied");
}

TEST_F(RecordingFile, AFolderThatIsNotThereIsAnError) {
    std::string error;
    // The parent folder "no" is never made, so open must return no writer and fill in the error.
    EXPECT_FALSE(RecordingWriter::open((dir_ / "no" / "run.rec").string(), error));
    EXPECT_NE(error.find("cannot write the recording file"), std::string::npos);
}

TEST(RecordingWriter, AFailedWriteIsToldAndNothingMoreIsWritten) {
    std::string error;
    ::testing::internal::CaptureStderr();
    // /dev/full can be opened, but writes to it fail for lack of space, so a writer is returned
    // and the trouble shows only once bytes go out.
    std::unique_ptr<RecordingWriter> writer = RecordingWriter::open("/dev/full", error);
    ASSERT_TRUE(writer) << error;
    writer->seed(5);
    writer->key(10, "a");
    const bool finished = writer->finish();
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(finished);
    EXPECT_EQ(said,
              "boundarium: cannot write the recording file '/dev/full': No space left on "
              "device; the recording ends after line 0\n");
}

TEST(ScriptText, WrittenBackItReadsAsTheSameItems) {
    // Waits turn into absolute times on the way back, so 1.5s shows up as 1500000000ns on the
    // items after it. "a b" is split into three keys, while the key form keeps its two characters
    // as one. Seed and settings move to the front though they were given last.
    const ScriptParseResult first = parse_input_script(
        "\"n\" enter wait 1.5s key \"\\x00Z\" \"a b\"\nshot \"x y.png\" text t.txt\n"
        "seed 9 settings error \"Permission denied\" at 2s stop signal");
    ASSERT_EQ(first.error, "");
    const std::string text = script_text(first);
    EXPECT_EQ(text,
              "seed 9\nsettings error \"Permission denied\"\n"
              "at 0ns \"n\" enter\nat 1500000000ns key \"\\x00Z\" \"a\" space \"b\"\n"
              "at 1500000000ns shot \"x y.png\"\nat 1500000000ns text \"t.txt\"\n"
              "at 2000000000ns stop signal\n");
    // The rewritten text must be a form that no longer changes: parsing it and writing it again
    // gives the same text.
    const ScriptParseResult second = parse_input_script(text);
    ASSERT_EQ(second.error, "");
    EXPECT_EQ(script_text(second), text);
}

TEST(RecordingReader, RefusesAnItemAfterItsStop) {
    const RecordingRead read = read_recording(header + "at 5ns stop signal\nat 9ns enter\n");
    EXPECT_EQ(read.script.error,
              "recording line 3: an item after the recording's stop (line 2): it would never be "
              "played");
    // Before the stop in time, though further down: played, so taken.
    EXPECT_EQ(read_recording(header + "at 5ns stop signal\nat 3ns enter\n").script.error, "");
}

TEST(RecordingReader, OnlyWholeLinesCount) {
    // A last line without its line end is dropped even if it parses, since more characters may
    // have been meant to follow. A tail of only blanks loses nothing and so does not count as cut.
    const struct {
        std::string text;
        bool cut;
        std::size_t keys;
        std::optional<std::uint64_t> seed;
    } cases[] = {
        {header + "seed 1234\n", false, 0, 1234u},
        {header + "seed 1234", true, 0, std::nullopt},  // might be a cut "seed 12345"
        {header + "at 5ns enter\nat 7ns esc", true, 1, std::nullopt},
        {header + "at 5ns enter\nat 7n", true, 1, std::nullopt},
        {header + "at 5ns enter\r\n", false, 1, std::nullopt},
        {header + "at 5ns enter\n  \t", false, 1, std::nullopt},
        {header, false, 0, std::nullopt},
    };
    for (const auto& c : cases) {
        const RecordingRead read = read_recording(c.text);
        // A cut recording is no error: the whole lines before the cut must still be usable.
        ASSERT_EQ(read.script.error, "") << c.text;
        EXPECT_EQ(read.cut, c.cut) << c.text;
        EXPECT_EQ(read.script.script.items.size(), c.keys) << c.text;
        EXPECT_EQ(read.script.seed, c.seed) << c.text;
    }
}

TEST(RecordingReader, NotARecordingOrDamaged) {
    // Format 12 begins with the text of format 1, so comparing only the start of the header would
    // let it through. The header without its line end is refused for the same reason that other
    // unfinished lines are dropped.
    const struct {
        std::string text;
        std::string error;
    } cases[] = {
        {"", "recording line 1: not a recording"},
        {"\"n\" enter\n", "recording line 1: not a recording"},
        {"# BOUNDARIUM KELVOR TIVASH recording, format 1", "recording line 1: not a recording"},
        {"# BOUNDARIUM KELVOR TIVASH recording, format 12\n",
         "recording line 1: recording format 12 is not known here (this program reads format 1)"},
        {header + "at 5ns enter\nat 6ns jump\n", "recording line 3: unknown token 'jump'"},
        {header + "seed 1\nseed 2\n", "recording line 3: a second 'seed'"},
        {header + "at 5 enter\n", "recording line 2: bad duration '5' after 'at'"},
        {header + "settings \"1\n", "recording line 2: unterminated string '\"1'"},
    };
    for (const auto& c : cases) {
        const RecordingRead read = read_recording(c.text);
        EXPECT_EQ(read.script.error.substr(0, c.error.size()), c.error) << c.text;
        EXPECT_TRUE(read.script.script.items.empty()) << c.text;
    }
}

TEST(ReplayFileStore, ReadsTheRecordingAndWritesNowhere) {
    const fs::path never = fs::temp_directory_path() / "bkt-replay-never-written.dat";
    // Removes what an earlier run may have left, so that the exists() check below speaks only of
    // this store.
    fs::remove(never);
    ReplayFileStore store(FileRead{"0\r\n", ""});
    EXPECT_EQ(store.read(never).text, "0\r\n");
    // The write reports success though nothing is stored, so a replayed program goes on as if it
    // had been saved.
    EXPECT_EQ(store.replace(never, "12\r\n"), "");
    EXPECT_FALSE(store.keeps_writes());
    EXPECT_FALSE(fs::exists(never));
    EXPECT_EQ(store.read(never).text, "0\r\n");  // a write changes nothing

    // Without a value the recording ended before the settings were read, so there is no answer to
    // give and the store must end the run by throwing.
    ReplayFileStore cut_before_the_read(std::nullopt);
    try {
        cut_before_the_read.read(never);
        ADD_FAILURE() << "a read the recording does not hold must end the replay";
    } catch (const HostStop& stop) {
        EXPECT_EQ(stop.reason, StopReason::script_exhausted);
    }
}

// A store that answers from memory, to see what passes through.
class MemoryStore final : public FileStore {
  public:
    FileRead read(const fs::path&) override { return {text, ""}; }
    std::string replace(const fs::path&, std::string_view t) override {
        text = t;
        return "";
    }
    // Public, so that the test can look at what a replace left behind.
    std::string text = "7\r\n";
};

TEST(ReadNotingFileStore, TellsEachReadAndPassesWritesOn) {
    auto memory = std::make_unique<MemoryStore>();
    // Taken before the pointer is moved away. Moving a unique_ptr does not move the object, so the
    // reference stays good as long as the store keeps it.
    MemoryStore& inner = *memory;
    std::vector<std::string> told;
    ReadNotingFileStore store(std::move(memory),
                              [&](const FileRead& read) { told.push_back(read.text); });
    EXPECT_EQ(store.read("x").text, "7\r\n");
    EXPECT_EQ(store.replace("x", "8\r\n"), "");
    EXPECT_EQ(inner.text, "8\r\n");
    EXPECT_EQ(store.read("x").text, "8\r\n");
    // The replace adds no entry of its own; the new text is told only because it was read
    // afterwards.
    EXPECT_EQ(told, (std::vector<std::string>{"7\r\n", "8\r\n"}));
    EXPECT_TRUE(store.keeps_writes());
}

TEST(KeyBuffer, TellsEveryKeyThatEntersButNoDroppedOne) {
    KeyBuffer buffer;
    std::vector<std::string> told;
    buffer.set_entry_observer([&](const std::string& key) { told.push_back(key); });
    // Pushes three keys more than fit; they must be dropped without reaching the observer.
    for (std::size_t i = 0; i < KeyBuffer::capacity + 3; ++i)
        buffer.push(std::string(1, char('a' + i)));
    ASSERT_EQ(told.size(), KeyBuffer::capacity);
    EXPECT_EQ(told.front(), "a");
    EXPECT_EQ(told.back(), std::string(1, char('a' + KeyBuffer::capacity - 1)));
    // Taking one key out makes room for one, so "z" enters and is told, although the buffer was
    // full before.
    buffer.pop();
    buffer.push("z");
    EXPECT_EQ(told.back(), "z");
}

TEST(ScriptPlayer, TellsTheFirstKeyThatCameLateAndStopsAtAStopItem) {
    // The first key is due before the clock's first step ends, so it comes
    // late; the next ones are met exactly, as a replay's keys always are.
    testing::ScriptedMachine scripted(
        "at 5ns \"a\"\nat 10000000ns \"b\"\nat 20000000ns \"c\"\n"
        "at 30000000ns stop window-closed\nat 40000000ns \"d\"");
    Machine& machine = scripted.machine;
    // Runs past the times of the first three keys, so they are all waiting when the reads below
    // ask for them.
    machine.pause_ns(25'000'000);
    EXPECT_EQ(machine.read_key(), "a");
    EXPECT_EQ(machine.read_key(), "b");
    EXPECT_EQ(machine.read_key(), "c");
    ASSERT_TRUE(scripted.player.first_late_key());
    EXPECT_EQ(scripted.player.first_late_key()->line, 1);
    // The clock's first step ends at per_call_ns and the key was due at 5ns, so it is late by the
    // difference.
    EXPECT_EQ(scripted.player.first_late_key()->late_by_ns, cost::per_call_ns - 5);
    try {
        // The clock already stands past 25 ms, so this pause would end after 35 ms. It must be
        // broken off at the stop's exact time of 30 ms, not at its own end.
        machine.pause_ns(10'000'000);
        ADD_FAILURE() << "the stop item did not stop the run";
    } catch (const HostStop& stop) {
        EXPECT_EQ(stop.reason, StopReason::window_closed);
        EXPECT_EQ(machine.now_ns(), 30'000'000);
    }
    EXPECT_EQ(scripted.player.next_time_ns(), 40'000'000);  // the stop is used up
}

}  // namespace
}  // namespace bkt
