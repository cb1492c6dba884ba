#pragma once
#include <SDL.h>

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "machine/host.h"
#include "platform/sdl/sdl_handles.h"
#include "platform/sdl/tone_stream.h"

namespace bkt {

// The tone generator on the computer's sound device. Tones come from the game
// thread; the device's callback (on SDL's audio thread) renders them. Without a
// sound device the program simply stays silent.
//
// While no tone is queued the callback waits for the next one instead of
// returning silence: SDL's audio thread then sleeps rather than waking for every
// block (pausing the device would not do: SDL 2 keeps its thread waking to write
// silence). The next tone wakes it at once and is placed where the wall clock
// puts it (ToneStream).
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
    std::mutex mutex_;                     // guards stream_ and closing_ against the audio thread
    std::condition_variable tone_queued_;  // wakes the resting callback
    ToneStream stream_;
    bool closing_ = false;           // the callback must not wait: the device is being closed
    sdl::AudioDeviceHandle device_;  // last: closed first, so the callback stops first
};

}  // namespace bkt
