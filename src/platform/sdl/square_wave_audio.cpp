#include "platform/sdl/square_wave_audio.h"

#include <span>

#include "platform/sdl/wall_clock.h"

namespace bkt {

namespace {
constexpr int sample_rate_hz = 44100;
constexpr Uint16 block_samples = 512;  // about 12 ms a block
// A tone is scheduled this far behind its wall time, so that its first samples
// are never already made when it is queued.
constexpr std::int64_t latency_samples = block_samples + block_samples / 4;
constexpr int ramp_samples = sample_rate_hz / 1000;  // 1 ms edges
constexpr std::int16_t amplitude = 5000;             // well below full scale
}  // namespace

SquareWaveAudio::SquareWaveAudio()
    : mixer_(sample_rate_hz, ramp_samples, amplitude),
      clock_(sample_rate_hz, latency_samples, wall_clock_ns()) {}

SquareWaveAudio::~SquareWaveAudio() {
    device_.reset();
}

std::unique_ptr<SquareWaveAudio> SquareWaveAudio::open() {
    auto audio = std::make_unique<SquareWaveAudio>();
    if (!audio->start_device()) return nullptr;
    return audio;
}

bool SquareWaveAudio::start_device() {
    if (!audio_subsystem_.ok()) return false;
    SDL_AudioSpec wanted{};
    wanted.freq = sample_rate_hz;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = 1;
    wanted.samples = block_samples;
    wanted.callback = &SquareWaveAudio::fill;
    wanted.userdata = this;
    SDL_AudioSpec obtained{};
    // No changes allowed: SDL converts to whatever the device really plays.
    device_ = sdl::AudioDeviceHandle(SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0));
    if (!device_) return false;
    {
        std::lock_guard lock(mutex_);
        clock_ = SampleClock(sample_rate_hz, latency_samples, wall_clock_ns());
    }
    SDL_PauseAudioDevice(device_.id(), 0);
    return true;
}

void SquareWaveAudio::play(std::int64_t start_wall_ns, std::int64_t duration_ns, int frequency_hz) {
    std::lock_guard lock(mutex_);
    const std::int64_t start = clock_.sample_at(start_wall_ns);
    mixer_.add({start, start + clock_.samples_for(duration_ns), frequency_hz});
}

void SDLCALL SquareWaveAudio::fill(void* self, Uint8* stream, int length_bytes) {
    auto& audio = *static_cast<SquareWaveAudio*>(self);
    const std::span<std::int16_t> samples(reinterpret_cast<std::int16_t*>(stream),
                                          std::size_t(length_bytes) / sizeof(std::int16_t));
    std::lock_guard lock(audio.mutex_);
    audio.clock_.on_request(audio.mixer_.position(), wall_clock_ns());
    audio.mixer_.render(samples);
}

}  // namespace bkt
