#pragma once
// Helpers for the game-flow end-to-end tests: reading text dumps cell by cell,
// reading screenshots back, and finding when to fire so a match ends quickly.
#include <png.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "harness.h"
#include "machine/font.h"

namespace bkt::e2e::flow {

// What to run: the settings file's bytes (nullopt: no file), the key script,
// further arguments and the seed.
inline RunSpec run_with(std::optional<std::string> settings, std::string script,
                        std::vector<std::string> extra_args = {}, std::uint64_t seed = 1) {
    RunSpec run;
    run.settings = std::move(settings);
    run.script = std::move(script);
    run.extra_args = std::move(extra_args);
    run.seed = seed;
    return run;
}

// The cells of a text-dump line, one UTF-8 character each.
inline std::vector<std::string> cells(const std::string& line) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < line.size();) {
        const auto lead = static_cast<unsigned char>(line[i]);
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        out.push_back(line.substr(i, length));
        i += length;
    }
    return out;
}

// `count` cells of dump row `row` from column `column` (both 1-based).
inline std::string cells_at(const std::vector<std::string>& dump, int row, int column, int count) {
    if (row < 1 || std::size_t(row) > dump.size()) return "<no row>";
    const std::vector<std::string> line = cells(dump[std::size_t(row - 1)]);
    std::string text;
    for (int c = column; c < column + count && std::size_t(c) <= line.size(); ++c)
        text += line[std::size_t(c - 1)];
    return text;
}

inline std::string trimmed(std::string text) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

// Dump row `row` (1-based) without its trailing blanks.
inline std::string row_text(const std::vector<std::string>& dump, int row) {
    if (row < 1 || std::size_t(row) > dump.size()) return "<no row>";
    return trimmed(dump[std::size_t(row - 1)]);
}

// How the text dump shows code-page-437 character `code` of the 8x16 font:
// where two codes share one glyph the dump names the first of them.
inline std::string dump_character(std::uint8_t code) {
    const Font& font = font_8x16();
    for (int other = 0; other < 256; ++other)
        if (font.glyphs[std::size_t(other)] == font.glyphs[code])
            return cp437_to_utf8(std::uint8_t(other));
    return cp437_to_utf8(code);
}

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;
    std::uint32_t at(int x, int y) const {
        const std::size_t i = (std::size_t(y) * std::size_t(width) + std::size_t(x)) * 3;
        return std::uint32_t(rgb[i]) << 16 | std::uint32_t(rgb[i + 1]) << 8 | rgb[i + 2];
    }
};

inline std::optional<Picture> read_png(const std::filesystem::path& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return std::nullopt;
    image.format = PNG_FORMAT_RGB;
    Picture picture;
    picture.width = int(image.width);
    picture.height = int(image.height);
    picture.rgb.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, picture.rgb.data(), 0, nullptr)) {
        png_image_free(&image);
        return std::nullopt;
    }
    return picture;
}

// The default palette colours the tests look for, as 0xRRGGBB.
inline constexpr std::uint32_t black = 0x000000;
inline constexpr std::uint32_t green = 0x00AA00;
inline constexpr std::uint32_t yellow = 0xFFFF55;
inline constexpr std::uint32_t white = 0xFFFFFF;

// A fire key for fighter 1 that kills on its first shot. A probe run with the
// same script up to the battle shows the fighters' heights at every world
// update; heights do not depend on time, only on the count of world updates.
// Fighter 1's shot leaves x 40 at its height and moves 4 to the right each
// update; it is inside fighter 2's window (x 287..292) after 62 and 63 updates
// and inside fighter 3's (x 237..242) after 50, and hits when the victim's
// height y has y - 6 < shot height < y + 8. Returns a time (seconds) halfway
// between two world updates at which a shot fired will hit.
inline std::optional<double> fire_time_for_a_kill(const RunResult& probe, bool fighter_3_in_play) {
    const std::vector<nlohmann::json> updates = probe.events("world_update");
    struct Target {
        std::size_t updates_after;
        int victim;  // index into "fighters"
    };
    std::vector<Target> targets = {{62, 1}, {63, 1}};
    if (fighter_3_in_play) targets.push_back({50, 2});
    auto height = [&](std::size_t update, int fighter) {
        return updates[update]["fighters"][fighter]["y"].get<double>();
    };
    // Any hit by fighter 1 scores for team one, so the best-placed target counts.
    // The first moment with a comfortable margin wins, else the best one.
    constexpr double comfortable_margin = 4;
    std::optional<double> best_time;
    double best_margin = 0;
    for (std::size_t i = 0; i + 64 < updates.size(); ++i) {
        const double shot_y = height(i, 0);
        for (const Target& target : targets) {
            const double victim_y = height(i + target.updates_after, target.victim);
            const double margin = std::min(shot_y - (victim_y - 6), (victim_y + 8) - shot_y);
            if (margin <= best_margin) continue;
            best_margin = margin;
            best_time = (updates[i]["t"].get<double>() + updates[i + 1]["t"].get<double>()) / 2;
        }
        if (best_margin >= comfortable_margin) break;
    }
    return best_time;
}

// `seconds` to the microsecond, as --max-time takes it; a script time token
// adds "s".
inline std::string seconds_text(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6f", seconds);
    return text;
}

}  // namespace bkt::e2e::flow
