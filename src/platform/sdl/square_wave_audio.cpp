/*
 * Opens a sound device through SDL and feeds it square-wave tones. Opening tries drivers in turn
 * until one starts a device, whose callback then runs on SDL's audio thread. Tones are added to a
 * shared stream under a mutex, and the callback renders blocks from it, sleeping on a condition
 * variable while nothing is queued. Shutting down must wake that sleeper before the device is
 * closed.
 */
#include "platform/sdl/square_wave_audio.h"

#include <filesystem>
#include <span>
#include <string_view>

#include "platform/steady_time.h"

namespace bkt {

namespace {
// 48 kHz makes a 1/400 s sound unit exactly 120 samples.
constexpr int sample_rate_hz = 48000;
constexpr Uint16 block_samples = 256;                // about 5 ms a block
// 48000 / 1000 gives 48 samples.
constexpr int ramp_samples = sample_rate_hz / 1000;  // 1 ms edges
constexpr std::int16_t amplitude = 5000;             // well below full scale

// ALSA opened without any sound card prints a page of errors before it fails.
bool has_alsa_playback_device() {
    std::error_code error;
    // With the error code passed, a missing /dev/snd yields an empty range instead of an
    // exception, so the answer is false.
    for (const auto& entry : std::filesystem::directory_iterator("/dev/snd", error)) {
        const std::string name = entry.path().filename().string();
        // ALSA names playback nodes like pcmC0D0p; capture nodes end in c and do not count.
        if (name.rfind("pcm", 0) == 0 && !name.empty() && name.back() == 'p') return true;
    }
    return false;
}

// sndio goes through ALSA on Linux too, with the same errors.
bool plays_through_alsa(std::string_view driver) {
    return driver == "alsa" || driver == "sndio";
}

bool plays_to_nowhere(std::string_view driver) {
    return driver == "dummy" || driver == "disk";
}

}  // namespace

SquareWaveAudio::SquareWaveAudio(std::unique_ptr<sdl::Subsystem> audio_subsystem)
    : audio_subsystem_(std::move(audio_subsystem)),
      stream_(sample_rate_hz, ramp_samples, amplitude, steady_now_ns()) {}

SquareWaveAudio::~SquareWaveAudio() {
    {
        std::lock_guard lock(mutex_);
        // Set under the lock, so the callback cannot miss it between testing its condition and
        // falling asleep.
        closing_ = true;
    }
    tone_queued_.notify_all();  // closing waits for the callback to return
    device_.reset();
}

SquareWaveAudio::Opened SquareWaveAudio::open() {
    Opened result;
    auto try_driver = [&](const char* driver) {
        // A null driver leaves the hint alone, and SDL follows the environment variable.
        if (driver) SDL_SetHint(SDL_HINT_AUDIODRIVER, driver);
        auto subsystem = std::make_unique<sdl::Subsystem>(SDL_INIT_AUDIO);
        if (!subsystem->ok()) return false;
        const char* current = SDL_GetCurrentAudioDriver();
        result.driver = current ? current : "";
        auto audio = std::make_unique<SquareWaveAudio>(std::move(subsystem));
        // On failure the local object is destroyed and shuts its subsystem down, so the next
        // driver starts afresh.
        if (!audio->start_device()) return false;
        result.audio = std::move(audio);
        return true;
    };
    // An empty variable counts as not set.
    if (const char* requested = SDL_getenv("SDL_AUDIODRIVER"); requested && *requested) {
        if (try_driver(nullptr))
            result.why = "SDL_AUDIODRIVER asks for it";
        else
            result.why =
                std::string("SDL_AUDIODRIVER asks for '") + requested + "', which cannot play here";
        return result;
    }
    std::string skipped;
    const int count = SDL_GetNumAudioDrivers();
    for (int i = 0; i < count; ++i) {
        const std::string driver = SDL_GetAudioDriver(i);
        if (plays_to_nowhere(driver)) continue;
        if (plays_through_alsa(driver) && !has_alsa_playback_device()) {
            skipped += "; " + driver + " skipped: no playback device in /dev/snd";
            continue;
        }
        if (try_driver(driver.c_str())) {
            result.why = "the first driver that opened a device" + skipped;
            return result;
        }
    }
    // A driver that started but opened no device has left its name here.
    result.driver.clear();
    result.why = "no driver opened a device" + skipped;
    return result;
}

bool SquareWaveAudio::start_device() {
    SDL_AudioSpec wanted{};
    wanted.freq = sample_rate_hz;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = 1;
    wanted.samples = block_samples;
    wanted.callback = &SquareWaveAudio::fill;
    // The callback keeps this address, so the object must stay where it is while the device is
    // open.
    wanted.userdata = this;
    SDL_AudioSpec obtained{};
    // No changes allowed: SDL converts to whatever the device really plays.
    device_ = sdl::AudioDeviceHandle(SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0));
    if (!device_) return false;
    {
        std::lock_guard lock(mutex_);
        // Starts the stream's clock again from now, since opening the device took time; the device
        // is still paused here.
        stream_ = ToneStream(sample_rate_hz, ramp_samples, amplitude, steady_now_ns());
    }
    SDL_PauseAudioDevice(device_.id(), 0);
    return true;
}

void SquareWaveAudio::play(const ToneEvent& event, std::int64_t start_wall_ns) {
    {
        std::lock_guard lock(mutex_);
        stream_.add(event, start_wall_ns, steady_now_ns());
    }
    // Notified after unlocking, so the woken callback does not at once block on the mutex.
    tone_queued_.notify_one();
}

void SDLCALL SquareWaveAudio::fill(void* self, Uint8* stream, int length_bytes) {
    auto& audio = *static_cast<SquareWaveAudio*>(self);
    const std::span<std::int16_t> samples(reinterpret_cast<std::int16_t*>(stream),
                                          std::size_t(length_bytes) / sizeof(std::int16_t));
    std::unique_lock lock(audio.mutex_);
    audio.tone_queued_.wait(lock, [&] { return !audio.stream_.resting() || audio.closing_; });
    // The time is read after the wait, so a long rest is not mistaken for the moment these samples
    // are made. When closing, the block is still filled.
    audio.stream_.render(samples, steady_now_ns());
}

}  // namespace bkt
