#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "app/file_descriptor.h"
#include "machine/file_store.h"
#include "machine/host.h"

namespace bkt {

// The first line of every recording; the number counts changes of the format.
inline constexpr std::string_view recording_header_start =
    "# BOUNDARIUM KELVOR TIVASH recording, format ";
inline constexpr int recording_format = 1;

// Writes a recording as the run goes, in the input-script language: one item a
// line, each line flushed as soon as it is written, so a run that ends in any
// way (a crash, a kill, a closed window) leaves a file that replays up to its
// last line. Every write is checked: after the first that fails (a full disk)
// nothing more is written, so the file never skips a line, and the failure is
// said once on standard error.
class RecordingWriter {
  public:
    // Nullptr and an error text when the file cannot be written.
    static std::unique_ptr<RecordingWriter> open(const std::string& path, std::string& error);
    // Writes the header to a file already open; `path` names it in messages.
    RecordingWriter(FileDescriptor file, std::string path);

    void key(std::int64_t time_ns, std::string_view key);
    void settings(const FileRead& read);
    void seed(std::uint64_t seed);
    void stop(std::int64_t time_ns, StopReason reason);
    void comment(std::string_view text);

    // Closes the file; false when a write or the close failed (said on stderr).
    bool finish();

  private:
    void write_line(const std::string& line);
    void fail(int errno_value);

    FileDescriptor file_;
    std::string path_;
    int lines_written_ = 0;
    bool failed_ = false;
};

// The recording's line for an item at `time_ns`: "at 1500000000ns enter".
std::string timed_line(std::int64_t time_ns, std::string_view item);

// The recording's line for what reading the settings file gave.
std::string settings_line(const FileRead& read);

}  // namespace bkt
