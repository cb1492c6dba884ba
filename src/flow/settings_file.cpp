#include "flow/settings_file.h"

#include <cmath>
#include <optional>

#include "game/battle_state.h"
#include "machine/file_store.h"
#include "machine/line_input.h"
#include "machine/number_form.h"
#include "machine/real_text.h"

namespace bkt {

namespace {

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

// The float nearest to a scanned number; nothing when it is too large for one.
// The digits are converted once, straight to single precision.
std::optional<float> nearest_float(std::string_view number_text, double scanned_value) {
    std::string canonical;
    for (char c : number_text) {
        if (c == '+' && canonical.empty()) continue;  // the reader takes no plus sign
        if (c == '+' && canonical.back() == 'e') continue;
        canonical += (c == 'D' || c == 'd' || c == 'E') ? 'e' : c;
    }
    const DecimalRead<float> read = read_decimal_float(canonical);
    if (read.status == DecimalReadStatus::ok) return read.value;
    // Out of range one way or the other: huge numbers do not fit, tiny ones
    // round towards 0.
    if (std::fabs(scanned_value) >= 1.0) return std::nullopt;
    return static_cast<float>(scanned_value);
}

}  // namespace

float pace_from_settings_text(std::string_view text) {
    std::size_t start = 0;
    while (start < text.size() && is_blank(text[start])) ++start;
    std::string_view item = text.substr(start);
    item = item.substr(0, item.find_first_of(", \t\r\n"));
    const ScannedNumber number = scan_number(item);
    if (number.length == 0) return 0;
    return nearest_float(item.substr(0, number.length), number.value).value_or(0.0f);
}

std::string settings_file_line(float pace) {
    return format_number_bare(pace) + "\r\n";
}

SettingsRead read_settings(FileStore& store, const std::filesystem::path& path) {
    FileRead file = store.read(path);
    if (!file.error.empty()) return {0, std::move(file.error), ""};
    if (file.text.empty()) return {0, "Input past end of file", ""};
    // A pace the pass counter never reaches would freeze every battle.
    const float pace = reachable_pace(pace_from_settings_text(file.text));
    return {pace, "", std::move(file.text)};
}

std::string write_settings(FileStore& store, const std::filesystem::path& path, float pace) {
    return store.replace(path, settings_file_line(pace));
}

std::string create_first_settings(FileStore& store, const std::filesystem::path& path) {
    return store.create(path, settings_file_line(0));
}

}  // namespace bkt
