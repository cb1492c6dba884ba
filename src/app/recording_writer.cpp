#include "app/recording_writer.h"

#include "app/input_script.h"

namespace bkt {

std::unique_ptr<RecordingWriter> RecordingWriter::open(const std::string& path,
                                                       std::string& error) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) {
        error = "cannot write the recording file '" + path + "'";
        return nullptr;
    }
    return std::make_unique<RecordingWriter>(std::move(out));
}

RecordingWriter::RecordingWriter(std::ofstream out) : out_(std::move(out)) {
    write_line(std::string(recording_header_start) + std::to_string(recording_format));
    comment("Replay: boundarium --replay FILE (add --headless to run it without a window).");
    comment("Keys at the virtual time they entered the key buffer, in nanoseconds.");
}

void RecordingWriter::write_line(const std::string& line) {
    out_ << line << '\n';
    out_.flush();
}

std::string timed_line(std::int64_t time_ns, std::string_view item) {
    return "at " + std::to_string(time_ns) + "ns " + std::string(item);
}

void RecordingWriter::key(std::int64_t time_ns, std::string_view key) {
    write_line(timed_line(time_ns, script_key(key)));
}

void RecordingWriter::settings(const FileRead& read) {
    if (read.error.empty()) {
        write_line("settings " + script_string(read.text));
    } else if (read.error == "File not found") {
        write_line("settings missing");
    } else {
        write_line("settings error " + script_string(read.error));
    }
}

void RecordingWriter::seed(std::uint64_t seed) {
    write_line("seed " + std::to_string(seed));
}

void RecordingWriter::stop(std::int64_t time_ns, StopReason reason) {
    write_line(timed_line(time_ns, "stop " + std::string(stop_reason_word(reason))));
}

void RecordingWriter::comment(std::string_view text) {
    std::string line = "# " + std::string(text);
    for (char& c : line)
        if (c == '\n' || c == '\r') c = ' ';  // a comment ends at the line's end
    write_line(line);
}

}  // namespace bkt
