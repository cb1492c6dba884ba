// A small reader for PSF console fonts. PSF1: a 4-byte header, 256 or 512
// glyphs of `height` bytes, then (optionally) a table of little-endian 16-bit
// entries per glyph. PSF2: a header of eight 32-bit words, the glyphs, then a
// UTF-8 table per glyph. In both tables a marker starts combining sequences,
// which a text screen does not need, and another ends the glyph's entries.
#include "machine/psf_file.h"

namespace bkt {
namespace {

// Taller fonts are refused, not cut down.
constexpr int max_height_px = 16;

constexpr std::uint8_t psf1_magic[] = {0x36, 0x04};
constexpr std::uint8_t psf1_mode_512_glyphs = 0x01;
constexpr std::uint8_t psf1_mode_has_table = 0x02;
constexpr std::uint8_t psf1_mode_has_sequences = 0x04;
constexpr std::uint16_t psf1_sequence_start = 0xfffe;
constexpr std::uint16_t psf1_glyph_end = 0xffff;

constexpr std::uint8_t psf2_magic[] = {0x72, 0xb5, 0x4a, 0x86};
constexpr std::uint32_t psf2_flag_has_table = 0x01;
constexpr std::size_t psf2_header_bytes = 32;
constexpr std::uint8_t psf2_sequence_start = 0xfe;
constexpr std::uint8_t psf2_glyph_end = 0xff;

// The size test comes first, so data shorter than the magic is never read past its end.
bool starts_with(std::span<const std::uint8_t> bytes, std::span<const std::uint8_t> magic) {
    if (bytes.size() < magic.size()) return false;
    for (std::size_t i = 0; i < magic.size(); ++i)
        if (bytes[i] != magic[i]) return false;
    return true;
}

// Little-endian: 20 00 00 00 gives 32. The caller must make sure that four bytes exist at this
// position. Each byte is widened before its shift, so that a high top byte does not overflow a
// signed int.
std::uint32_t read_u32(std::span<const std::uint8_t> bytes, std::size_t at) {
    return std::uint32_t(bytes[at]) | std::uint32_t(bytes[at + 1]) << 8 |
           std::uint32_t(bytes[at + 2]) << 16 | std::uint32_t(bytes[at + 3]) << 24;
}

// Copies `count` glyphs of `stride` bytes each, keeping the first `height` rows.
bool read_glyphs(std::span<const std::uint8_t> bytes, std::size_t at, std::uint64_t count,
                 std::size_t stride, int height, PsfFile& font) {
    // A row is one byte, so a glyph needs at least as many bytes as rows; a larger stride only
    // adds bytes that are skipped.
    if (height < 1 || height > max_height_px || stride < std::size_t(height)) return false;
    // All glyphs must lie within the data before any is copied: 256 glyphs of 16 bytes after a
    // 32-byte header need 4128 bytes. The 64-bit count keeps the product of two 32-bit header
    // fields from wrapping.
    if (count == 0 || at + count * stride > bytes.size()) return false;
    font.height_px = height;
    for (std::uint64_t g = 0; g < count; ++g) {
        const auto first = bytes.begin() + std::ptrdiff_t(at + g * stride);
        font.glyphs.emplace_back(first, first + height);
    }
    return true;
}

void assign(PsfFile& font, char32_t character, std::size_t glyph) {
    font.glyph_of_character.emplace(character, glyph);  // keeps an earlier glyph
}

bool read_psf1_table(std::span<const std::uint8_t> bytes, std::size_t at, PsfFile& font) {
    for (std::size_t glyph = 0; glyph < font.glyphs.size(); ++glyph) {
        // Reset for each glyph. Once a sequence starts, the entries up to the glyph's end marker
        // are passed over, since they stand for combinations and not for single characters.
        bool in_sequence = false;
        for (;;) {
            // Each glyph needs its end marker, even one with no characters; a table that stops
            // early rejects the whole font.
            if (at + 2 > bytes.size()) return false;
            const std::uint16_t entry = std::uint16_t(bytes[at] | bytes[at + 1] << 8);
            at += 2;
            if (entry == psf1_glyph_end) break;
            // The flag is set before the test below, so the marker itself is not assigned as a
            // character.
            if (entry == psf1_sequence_start) in_sequence = true;
            if (!in_sequence) assign(font, entry, glyph);
        }
    }
    return true;
}

// One UTF-8 character at bytes[at], or nothing for a malformed one.
std::optional<char32_t> read_utf8(std::span<const std::uint8_t> bytes, std::size_t& at) {
    // The caller must make sure that a byte is left here. The position moves on even when the
    // character turns out malformed, which does no harm because the caller then gives up.
    const std::uint8_t lead = bytes[at++];
    int extra = 0;
    char32_t c = lead;
    // This range includes the table's two markers, so the caller has to test for them before
    // decoding.
    if (lead >= 0xf8) return std::nullopt;
    if (lead >= 0xf0) {
        extra = 3;
        c = lead & 0x07;
    } else if (lead >= 0xe0) {
        extra = 2;
        c = lead & 0x0f;
    } else if (lead >= 0xc0) {
        extra = 1;
        c = lead & 0x1f;
    } else if (lead >= 0x80) {
        return std::nullopt;
    }
    // Each continuation byte adds six bits: c3 a9 starts as 3 and becomes 3 * 64 + 0x29 = 0xe9.
    for (int i = 0; i < extra; ++i) {
        if (at >= bytes.size() || (bytes[at] & 0xc0) != 0x80) return std::nullopt;
        c = (c << 6) | (bytes[at++] & 0x3f);
    }
    return c;
}

bool read_psf2_table(std::span<const std::uint8_t> bytes, std::size_t at, PsfFile& font) {
    for (std::size_t glyph = 0; glyph < font.glyphs.size(); ++glyph) {
        bool in_sequence = false;
        for (;;) {
            if (at >= bytes.size()) return false;
            // Both markers are single bytes that cannot occur in UTF-8, so they are unambiguous
            // between characters.
            if (bytes[at] == psf2_glyph_end) {
                ++at;
                break;
            }
            if (bytes[at] == psf2_sequence_start) {
                in_sequence = true;
                ++at;
                continue;
            }
            // Characters inside a sequence are decoded too, to step over them, so a malformed one
            // there also rejects the font.
            const std::optional<char32_t> c = read_utf8(bytes, at);
            if (!c) return false;
            if (!in_sequence) assign(font, *c, glyph);
        }
    }
    return true;
}

std::optional<PsfFile> parse_psf1(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < 4) return std::nullopt;
    const std::uint8_t mode = bytes[2];
    const int height = bytes[3];
    PsfFile font;
    const std::uint64_t count = (mode & psf1_mode_512_glyphs) ? 512 : 256;
    // PSF1 stores no width or glyph size: 8 pixels make one byte per row, so the stride equals the
    // height. A height of 0 is refused by read_glyphs.
    if (!read_glyphs(bytes, 4, count, std::size_t(height), height, font)) return std::nullopt;
    // Either flag means that a table follows the glyphs.
    font.has_unicode_table = (mode & (psf1_mode_has_table | psf1_mode_has_sequences)) != 0;
    // The table starts right after the last glyph: with 512 glyphs of 16 rows, at 4 + 8192 = 8196.
    if (font.has_unicode_table && !read_psf1_table(bytes, 4 + count * std::size_t(height), font))
        return std::nullopt;
    return font;
}

std::optional<PsfFile> parse_psf2(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < psf2_header_bytes) return std::nullopt;
    // The size check above covers all these reads, the last of which ends at byte 32. The word at
    // byte 4 is not read.
    const std::uint32_t header_bytes = read_u32(bytes, 8);
    const std::uint32_t flags = read_u32(bytes, 12);
    const std::uint32_t count = read_u32(bytes, 16);
    const std::uint32_t glyph_bytes = read_u32(bytes, 20);
    const std::uint32_t height = read_u32(bytes, 24);
    const std::uint32_t width = read_u32(bytes, 28);
    // A header longer than 32 bytes is accepted, and the glyphs start where it ends. Each glyph
    // takes at least one byte, so a count above the data size cannot be real. The height is
    // compared while still unsigned, before its cast to int.
    if (width != 8 || header_bytes < psf2_header_bytes || header_bytes > bytes.size() ||
        height > max_height_px || count > bytes.size())
        return std::nullopt;
    PsfFile font;
    if (!read_glyphs(bytes, header_bytes, count, glyph_bytes, int(height), font))
        return std::nullopt;
    font.has_unicode_table = (flags & psf2_flag_has_table) != 0;
    if (font.has_unicode_table &&
        !read_psf2_table(bytes, header_bytes + std::size_t(count) * glyph_bytes, font))
        return std::nullopt;
    return font;
}

}  // namespace

// The first bytes choose the format, and a font that fails its own parser is not tried as the
// other.
std::optional<PsfFile> parse_psf(std::span<const std::uint8_t> bytes) {
    if (starts_with(bytes, psf1_magic)) return parse_psf1(bytes);
    if (starts_with(bytes, psf2_magic)) return parse_psf2(bytes);
    return std::nullopt;
}

}  // namespace bkt
