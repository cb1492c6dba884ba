#pragma once
#include <filesystem>
#include <string>
#include <string_view>

namespace bkt {

// The settings file holds one line: the pace in the bare number form ("900",
// ".5", "-3"), then CR LF.

// The pace a settings file's text gives: leading blanks skipped, the first item
// (up to a comma, blank, CR, LF or the end) read as a number. Text that does not
// begin like a number, an empty first line, or a number too large for a float
// reads as 0.
float pace_from_settings_text(std::string_view text);

// The line written for `pace`: the bare number form and CR LF.
std::string settings_file_line(float pace);

struct SettingsRead {
    float pace = 0;
    std::string error;  // the error text of a failure; empty when the file was read
    std::string text;   // what the file held, when it was read
};

class FileStore;

// Reads the settings file from the store. A missing file gives "File not found",
// a file with no characters "Input past end of file". A pace beyond what the
// battle's pass counter reaches is held at the largest it reaches
// (reachable_pace); every other pace is read as it is.
SettingsRead read_settings(FileStore& store, const std::filesystem::path& path);

// Replaces the settings file in the store with one holding `pace`, atomically.
// Returns the error text of a failure, empty on success.
std::string write_settings(FileStore& store, const std::filesystem::path& path, float pace);

// The settings file of a first start, where there is none: it holds 0, so the
// start measures the speed. An existing file (or link) is left as it is.
// Returns the error text of a failure, empty otherwise.
std::string create_first_settings(FileStore& store, const std::filesystem::path& path);

}  // namespace bkt
