// The files a headless run leaves behind: a PNG of the screen and a WAV of the
// sound, so a run can be looked at and listened to afterwards.
#include "app/image_files.h"

#include <algorithm>

#include "app/output_file.h"
#include "app/png_encoder.h"
#include "machine/palette.h"

namespace bkt {
namespace {

constexpr int wav_sample_rate_hz = 44100;
constexpr double wav_amplitude = 0.3 * 32767;    // loud enough to hear, far from clipping
constexpr std::int64_t wav_ramp_ns = 1'000'000;  // fade in and out, no clicks

std::int64_t sample_at(std::int64_t time_ns) {
    return time_ns * wav_sample_rate_hz / 1'000'000'000;
}

// Adds one tone's square wave, with short linear ramps at both edges.
void add_tone(std::vector<std::int16_t>& samples, const ToneEvent& tone) {
    if (tone.frequency_hz <= 0 || tone.sounding_ns <= 0 || tone.start_ns < 0) return;
    const std::int64_t first = sample_at(tone.start_ns);
    const std::int64_t end =
        std::min<std::int64_t>(sample_at(tone.start_ns + tone.sounding_ns), samples.size());
    const std::int64_t count = end - first;
    if (count <= 0) return;
    const std::int64_t ramp = std::clamp<std::int64_t>(sample_at(wav_ramp_ns), 1, count / 2 + 1);
    for (std::int64_t i = 0; i < count; ++i) {
        // Half periods counted in whole numbers, so a long tone keeps its pitch.
        const std::int64_t half_period =
            2 * std::int64_t(tone.frequency_hz) * i / wav_sample_rate_hz;
        const double edge = double(std::min({i + 1, count - i, ramp})) / double(ramp);
        const double value = (half_period % 2 == 0 ? wav_amplitude : -wav_amplitude) * edge;
        std::int16_t& sample = samples[std::size_t(first + i)];
        sample = std::int16_t(std::clamp(double(sample) + value, -32767.0, 32767.0));
    }
}

void put_u16(std::vector<std::uint8_t>& bytes, std::uint32_t value) {
    bytes.push_back(std::uint8_t(value));
    bytes.push_back(std::uint8_t(value >> 8));
}

void put_u32(std::vector<std::uint8_t>& bytes, std::uint32_t value) {
    put_u16(bytes, value & 0xffff);
    put_u16(bytes, value >> 16);
}

void put_tag(std::vector<std::uint8_t>& bytes, const char* tag) {
    bytes.insert(bytes.end(), tag, tag + 4);
}

// A canonical 44-byte RIFF header for mono 16-bit PCM, then the samples.
std::vector<std::uint8_t> wav_bytes(const std::vector<std::int16_t>& samples) {
    const std::uint32_t data_bytes = std::uint32_t(samples.size() * 2);
    std::vector<std::uint8_t> bytes;
    bytes.reserve(44 + data_bytes);
    put_tag(bytes, "RIFF");
    put_u32(bytes, 36 + data_bytes);
    put_tag(bytes, "WAVE");
    put_tag(bytes, "fmt ");
    put_u32(bytes, 16);  // size of the format chunk
    put_u16(bytes, 1);   // PCM
    put_u16(bytes, 1);   // mono
    put_u32(bytes, wav_sample_rate_hz);
    put_u32(bytes, wav_sample_rate_hz * 2);  // bytes per second
    put_u16(bytes, 2);                       // bytes per sample frame
    put_u16(bytes, 16);                      // bits per sample
    put_tag(bytes, "data");
    put_u32(bytes, data_bytes);
    for (std::int16_t sample : samples) put_u16(bytes, std::uint16_t(sample));
    return bytes;
}

// A WAV's data size is a 32-bit number: about 6.7 hours of mono 16-bit sound.
constexpr std::int64_t max_wav_samples = (std::int64_t(1) << 31) / 2 - 64;

}  // namespace

std::string write_png(const std::string& path, const Framebuffer& framebuffer,
                      const FileWriter& writer) {
    if (framebuffer.width() <= 0 || framebuffer.height() <= 0)
        return "cannot write " + path + ": the screen has no pixels";
    std::vector<std::uint8_t> rgb;
    rgb.reserve(framebuffer.pixels().size() * 3);
    for (std::uint8_t colour : framebuffer.pixels()) {
        const Rgb c = default_palette[colour & 15];
        rgb.insert(rgb.end(), {c.r, c.g, c.b});
    }
    const std::vector<std::uint8_t> png =
        png_file_bytes(framebuffer.width(), framebuffer.height(), rgb);
    if (png.empty()) return "cannot write " + path + ": the picture cannot be encoded";
    return writer(path, std::string_view(reinterpret_cast<const char*>(png.data()), png.size()));
}

std::string write_wav(const std::string& path, const std::vector<ToneEvent>& tones,
                      std::int64_t total_ns) {
    std::int64_t end_ns = std::max<std::int64_t>(total_ns, 0);
    for (const ToneEvent& tone : tones)
        end_ns = std::max(end_ns, tone.start_ns + std::max<std::int64_t>(tone.sounding_ns, 0));
    const std::int64_t sample_count = std::min(sample_at(end_ns), max_wav_samples);
    std::vector<std::int16_t> samples(std::size_t(sample_count), 0);
    for (const ToneEvent& tone : tones) add_tone(samples, tone);

    const std::vector<std::uint8_t> bytes = wav_bytes(samples);
    return write_output_file(
        path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace bkt
