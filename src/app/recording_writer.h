#pragma once
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>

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
// last line.
class RecordingWriter {
  public:
    // Nullptr and an error text when the file cannot be written.
    static std::unique_ptr<RecordingWriter> open(const std::string& path, std::string& error);
    // Writes the header to a stream already open.
    explicit RecordingWriter(std::ofstream out);

    void key(std::int64_t time_ns, std::string_view key);
    void settings(const FileRead& read);
    void seed(std::uint64_t seed);
    void stop(std::int64_t time_ns, StopReason reason);
    void comment(std::string_view text);

  private:
    void write_line(const std::string& line);

    std::ofstream out_;
};

// The recording's line for an item at `time_ns`: "at 1500000000ns enter".
std::string timed_line(std::int64_t time_ns, std::string_view item);

}  // namespace bkt
