#pragma once
#include <SDL.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "machine/host.h"
#include "platform/sdl/sample_clock.h"
#include "platform/sdl/sdl_handles.h"
#include "platform/sdl/tone_schedule.h"
#include "platform/square_wave_mixer.h"

namespace bkt {

// The tone generator on the computer's sound device. Tones come from the game
// thread; the device's callback (on SDL's audio thread) renders them. Without a
// sound device the program simply stays silent.
class SquareWaveAudio {
  public:
    struct Opened {
        std::unique_ptr<SquareWaveAudio> audio;  // null: no sound device
        std::string driver;                      // the sound library's driver
        std::string why;                         // why that driver, or why none
    };
    // Opens the first sound device that works. Drivers that would only print
    // errors (ALSA without any playback device) or play to nowhere (dummy,
    // disk) are not tried unless SDL_AUDIODRIVER names them.
    static Opened open();

    explicit SquareWaveAudio(std::unique_ptr<sdl::Subsystem> audio_subsystem);  // use open()
    SquareWaveAudio(const SquareWaveAudio&) = delete;
    SquareWaveAudio& operator=(const SquareWaveAudio&) = delete;
    ~SquareWaveAudio();

    // `start_wall_ns`: when the tone is due by the wall clock.
    void play(const ToneEvent& event, std::int64_t start_wall_ns);

  private:
    bool start_device();
    static void SDLCALL fill(void* self, Uint8* stream, int length_bytes);

    std::unique_ptr<sdl::Subsystem> audio_subsystem_;
    std::mutex mutex_;  // guards mixer_, clock_ and schedule_ against the audio thread
    SquareWaveMixer mixer_;
    SampleClock clock_;
    ToneSchedule schedule_;
    sdl::AudioDeviceHandle device_;  // last: closed first, so the callback stops first
};

}  // namespace bkt
