/*
 * Checks the PNG and WAV writers by reading their files back: pictures through libpng, sound by
 * taking the bytes apart here. Both writers return an empty string on success and a text
 * describing the problem on failure, so tests first assert the empty string and then look at the
 * file. The fixture gives each test its own folder and deletes it afterwards. Picture tests
 * compare pixels with the default palette; sound tests work out sample positions from times at
 * 44100 Hz.
 */
#include "app/image_files.h"

#include <gtest/gtest.h>
#include <png.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include <unistd.h>

#include "machine/palette.h"

namespace bkt {
namespace {

namespace fs = std::filesystem;

// A fresh folder per test, removed afterwards.
class ImageFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The test name and the process id keep test processes that run at the same time out of
        // each other's folders.
        folder_ = fs::temp_directory_path() / ("bkt_image_files_" + std::string(info->name()) +
                                               "_" + std::to_string(::getpid()));
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }
    std::string path(const std::string& name) const { return (folder_ / name).string(); }

    fs::path folder_;
};

std::vector<std::uint8_t> read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened yields an empty vector, so callers check the size before
    // reading fixed offsets.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::uint32_t u32_at(const std::vector<std::uint8_t>& b, std::size_t at) {
    // Each byte is widened before its shift; a byte of 0x80 or more shifted left by 24 as a plain
    // int would not fit.
    return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 | std::uint32_t(b[at + 2]) << 16 |
           std::uint32_t(b[at + 3]) << 24;
}
std::uint16_t u16_at(const std::vector<std::uint8_t>& b, std::size_t at) {
    return std::uint16_t(b[at] | b[at + 1] << 8);
}
// A PNG file read back by libpng, the reference decoder, as 8-bit RGB.
struct ReadBack {
    std::string error;
    unsigned width = 0;
    unsigned height = 0;
    std::vector<std::uint8_t> rgb;
};

ReadBack read_png_rgb(const std::string& file) {
    ReadBack result;
    png_image image{};
    // libpng requires the version to be set before the first call.
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, file.c_str()) == 0) {
        result.error = image.message;
        return result;
    }
    result.width = image.width;
    result.height = image.height;
    // Set after the header is read and before the buffer is sized: PNG_IMAGE_SIZE depends on both
    // the dimensions and the format, here 3 bytes per pixel.
    image.format = PNG_FORMAT_RGB;
    result.rgb.resize(PNG_IMAGE_SIZE(image));
    // A row stride of 0 asks for rows packed without padding, which the index arithmetic in the
    // tests relies on.
    if (png_image_finish_read(&image, nullptr, result.rgb.data(), 0, nullptr) == 0)
        result.error = image.message;
    png_image_free(&image);
    return result;
}

std::string tag_at(const std::vector<std::uint8_t>& b, std::size_t at) {
    return std::string(b.begin() + std::ptrdiff_t(at), b.begin() + std::ptrdiff_t(at + 4));
}

std::vector<std::int16_t> wav_samples(const std::vector<std::uint8_t>& b) {
    std::vector<std::int16_t> samples;
    // Samples start after the 44-byte header. The bound keeps an odd last byte from being read as
    // half a sample.
    for (std::size_t at = 44; at + 1 < b.size(); at += 2)
        samples.push_back(std::int16_t(u16_at(b, at)));
    return samples;
}

TEST_F(ImageFiles, PngReadsBackWithTheSizeAndPaletteColours) {
    Framebuffer fb(5, 3);
    for (int colour = 0; colour < 15; ++colour)
        fb.set_pixel({colour % 5, colour / 5}, std::uint8_t(colour + 1));
    const std::string file = path("screen.png");
    ASSERT_EQ(write_png(file, fb), "");

    const ReadBack png = read_png_rgb(file);
    ASSERT_EQ(png.error, "");
    EXPECT_EQ(png.width, 5u);
    EXPECT_EQ(png.height, 3u);
    const std::vector<std::uint8_t>& rgb = png.rgb;
    for (int i = 0; i < 15; ++i) {
        const Rgb expected = default_palette[std::size_t(i + 1)];
        EXPECT_EQ(rgb[std::size_t(i) * 3], expected.r) << i;
        EXPECT_EQ(rgb[std::size_t(i) * 3 + 1], expected.g) << i;
        EXPECT_EQ(rgb[std::size_t(i) * 3 + 2], expected.b) << i;
    }
}

// Every screen size, every pixel: rows and strides come out right, whatever the
// encoder's filters and compression choose.
TEST_F(ImageFiles, WholeScreensReadBackPixelForPixel) {
    for (const auto& [width, height] : {std::pair{640, 480}, {640, 400}, {320, 200}, {1, 1}}) {
        Framebuffer fb(width, height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                fb.set_pixel({x, y}, std::uint8_t((x / 3 + y * 7 + (x * y) % 5) % 16));
        const std::string file = path("whole.png");
        ASSERT_EQ(write_png(file, fb), "");
        const ReadBack png = read_png_rgb(file);
        ASSERT_EQ(png.error, "") << width << "x" << height;
        ASSERT_EQ(png.width, unsigned(width));
        ASSERT_EQ(png.height, unsigned(height));
        // Counted rather than asserted one by one: a broken 640 by 480 picture could otherwise
        // report up to 307200 failures.
        int wrong_pixels = 0;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const Rgb expected = default_palette[fb.at(x, y) & 15];
                const std::size_t i = (std::size_t(y) * std::size_t(width) + std::size_t(x)) * 3;
                if (png.rgb[i] != expected.r || png.rgb[i + 1] != expected.g ||
                    png.rgb[i + 2] != expected.b)
                    ++wrong_pixels;
            }
        }
        EXPECT_EQ(wrong_pixels, 0) << width << "x" << height;
    }
}

TEST_F(ImageFiles, UnwritablePathsAreReportedAsText) {
    const std::string missing = path("no/such/folder/file");
    EXPECT_NE(write_png(missing + ".png", Framebuffer(4, 4)), "");
    EXPECT_NE(write_wav(missing + ".wav", {}, 1'000'000), "");
    // The path is writable here; it is the framebuffer without a size that must be reported.
    EXPECT_NE(write_png(path("empty.png"), Framebuffer()), "");
}

TEST_F(ImageFiles, WavHeaderDescribesMono16BitPcm) {
    const std::string file = path("sound.wav");
    ASSERT_EQ(write_wav(file, {}, 1'500'000'000), "");
    const std::vector<std::uint8_t> b = read_bytes(file);
    ASSERT_GE(b.size(), 44u);
    const std::uint32_t samples = 66150;  // 1.5 s at 44100 Hz
    EXPECT_EQ(tag_at(b, 0), "RIFF");
    // The RIFF size leaves out its own tag and size field, so it is the file length minus 8: 44 -
    // 8 + 132300 = 132336.
    EXPECT_EQ(u32_at(b, 4), 36 + samples * 2);
    EXPECT_EQ(tag_at(b, 8), "WAVE");
    EXPECT_EQ(tag_at(b, 12), "fmt ");
    EXPECT_EQ(u32_at(b, 16), 16u);
    EXPECT_EQ(u16_at(b, 20), 1);  // PCM
    EXPECT_EQ(u16_at(b, 22), 1);  // mono
    EXPECT_EQ(u32_at(b, 24), 44100u);
    // Bytes per second: 44100 samples of 2 bytes.
    EXPECT_EQ(u32_at(b, 28), 88200u);
    EXPECT_EQ(u16_at(b, 32), 2);
    EXPECT_EQ(u16_at(b, 34), 16);
    EXPECT_EQ(tag_at(b, 36), "data");
    EXPECT_EQ(u32_at(b, 40), samples * 2);
    EXPECT_EQ(b.size(), 44 + samples * 2);
}

TEST_F(ImageFiles, WavToneIsASquareWaveOfItsPitchBetweenSilences) {
    const std::string file = path("tone.wav");
    const ToneEvent tone{100'000'000, 1'000'000'000, 440};  // 0.1 s to 1.1 s
    ASSERT_EQ(write_wav(file, {tone}, 1'500'000'000), "");
    const std::vector<std::int16_t> samples = wav_samples(read_bytes(file));
    ASSERT_EQ(samples.size(), 66150u);

    int sign_changes = 0;
    int last_sign = 0;
    int loudest = 0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const int s = samples[i];
        // 0.1 s is sample 4410 and 1.1 s is sample 48510; the tone fills the samples from the
        // first up to, but not including, the second.
        if (i < 4410 || i >= 48510) {
            ASSERT_EQ(s, 0) << "sample " << i << " should be silent";
        }
        loudest = std::max(loudest, std::abs(s));
        const int sign = (s > 0) - (s < 0);
        // Zero samples are passed over, so neither the silences nor a zero within the tone counts
        // as a change of sign.
        if (sign != 0 && last_sign != 0 && sign != last_sign) ++sign_changes;
        if (sign != 0) last_sign = sign;
    }
    // One second at 440 Hz has 880 half waves and so 879 changes between them; one more or less is
    // allowed for rounding at the ends.
    EXPECT_NEAR(sign_changes, 2 * 440 - 1, 1);
    EXPECT_NEAR(loudest, 0.3 * 32767, 0.05 * 32767);
    // The first millisecond ramps up instead of clicking in.
    EXPECT_LT(std::abs(samples[4410]), loudest / 10);
    // 200 samples are about 4.5 ms, well past the ramp, so the wave is at full height.
    EXPECT_EQ(std::abs(samples[4410 + 200]), loudest);
}

TEST_F(ImageFiles, WavLastsAtLeastToTheEndOfTheLastTone) {
    const std::string file = path("long.wav");
    // The stated length of 100 ns is far shorter than the tones. The second ends at 0.3 + 0.2 =
    // 0.5 s, which sets the file's length.
    ASSERT_EQ(write_wav(file, {{0, 200'000'000, 50}, {300'000'000, 200'000'000, 40}}, 100), "");
    EXPECT_EQ(wav_samples(read_bytes(file)).size(), 22050u);  // 0.5 s
}

}  // namespace
}  // namespace bkt
