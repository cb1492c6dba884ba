// Writing the pace and reading it back: the file holds one well-formed line, the
// value read back is the written one to 7 significant digits, and once a value
// has been through the file, saving and reading it again gives the same float.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <string>
#include <string_view>

#include "flow/settings_file.h"
#include "machine/file_store.h"

namespace {
void require(bool condition) {
    if (!condition) std::abort();
}

class MemoryFileStore final : public bkt::FileStore {
  public:
    bkt::FileRead read(const std::filesystem::path& path) override {
        const auto found = files_.find(path.string());
        if (found == files_.end()) return {"", "File not found"};
        return {found->second, ""};
    }
    std::string replace(const std::filesystem::path& path, std::string_view text) override {
        files_[path.string()] = std::string(text);
        return "";
    }
    const std::string& text(const std::string& path) { return files_[path]; }

  private:
    std::map<std::string, std::string> files_;
};

bool same_float(float a, float b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Saves `pace`, checks the file and returns the pace read back.
float save_and_read(MemoryFileStore& store, float pace) {
    require(bkt::write_settings(store, "BKTSav.dat", pace).empty());
    const std::string& line = store.text("BKTSav.dat");
    require(line.size() >= 3 && line.size() <= 16);
    require(line.compare(line.size() - 2, 2, "\r\n") == 0);
    require(line.find_first_of("\r\n") == line.size() - 2);
    const bkt::SettingsRead read = bkt::read_settings(store, "BKTSav.dat");
    require(read.error.empty() && read.text == line);
    return read.pace;
}

void check_round_trip(float pace) {
    MemoryFileStore store;
    const float first = save_and_read(store, pace);
    if (std::isfinite(pace)) {
        const double magnitude = std::fabs(double(pace));
        const double tolerance =
            (5e-7 + 6e-8) * magnitude + double(std::numeric_limits<float>::denorm_min());
        require(std::fabs(double(first) - double(pace)) <= tolerance);
    }
    require(std::isfinite(first));
    const float second = save_and_read(store, first);
    require(same_float(first, second) || (first == 0 && second == 0));
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The first four bytes as any float, and the whole input as a file's text.
    if (size >= sizeof(float)) {
        float pace = 0;
        std::memcpy(&pace, data, sizeof pace);
        check_round_trip(pace);
    }
    check_round_trip(
        bkt::pace_from_settings_text(std::string_view(reinterpret_cast<const char*>(data), size)));
    return 0;
}
