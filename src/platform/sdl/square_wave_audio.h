#pragma once
#include <SDL.h>

#include <cstdint>
#include <memory>
#include <mutex>

#include "platform/sdl/sample_clock.h"
#include "platform/sdl/sdl_handles.h"
#include "platform/sdl/square_wave_mixer.h"

namespace bkt {

// The tone generator on the computer's sound device. Tones are given in wall
// time; the device's callback (on SDL's audio thread) renders them. Without a
// sound device the program simply stays silent.
class SquareWaveAudio {
  public:
    // Opens the default sound device; nullptr when there is none.
    static std::unique_ptr<SquareWaveAudio> open();

    SquareWaveAudio();  // use open(); the device is started by it
    SquareWaveAudio(const SquareWaveAudio&) = delete;
    SquareWaveAudio& operator=(const SquareWaveAudio&) = delete;
    ~SquareWaveAudio();

    void play(std::int64_t start_wall_ns, std::int64_t duration_ns, int frequency_hz);

  private:
    bool start_device();
    static void SDLCALL fill(void* self, Uint8* stream, int length_bytes);

    sdl::Subsystem audio_subsystem_{SDL_INIT_AUDIO};
    std::mutex mutex_;  // guards mixer_ and clock_ against the audio thread
    SquareWaveMixer mixer_;
    SampleClock clock_;
    sdl::AudioDeviceHandle device_;  // last: closed first, so the callback stops first
};

}  // namespace bkt
