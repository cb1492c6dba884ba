// The window backend: this thread owns SDL (events, the picture, the sound
// device); the emulated PC runs on a game thread with a GameThreadHost. They
// meet only in the WindowMailbox.
#include "platform/sdl/window_host.h"

#include <SDL.h>
#include <pthread.h>

#include <exception>
#include <iostream>
#include <thread>

#include "platform/sdl/game_thread_host.h"
#include "platform/sdl/sdl_handles.h"
#include "platform/sdl/square_wave_audio.h"
#include "platform/sdl/video_driver_choice.h"
#include "platform/sdl/window_display.h"
#include "platform/sdl/window_inputs.h"
#include "platform/stop_signal.h"

namespace bkt {

namespace {

// SIGINT and SIGTERM only set a flag, so the window's thread looks at it this
// often while nothing else wakes it.
constexpr Uint32 signal_look_interval_ms = 200;

class WindowLoop {
  public:
    WindowLoop(WindowDisplay& display, WindowMailbox& mailbox, WindowInputs& inputs)
        : display_(display), mailbox_(mailbox), inputs_(inputs) {}

    // Serves the window until the game has finished.
    void run() {
        while (!mailbox_.game_finished()) {
            SDL_Event event;
            if (SDL_WaitEventTimeout(&event, int(inputs_.wait_ms(signal_look_interval_ms))))
                handle(event);
            inputs_.update(mailbox_);
            while (SDL_PollEvent(&event)) handle(event);
            if (stop_signal_received()) mailbox_.post_stop(StopReason::signal);
            if (std::optional<FrameCopy> frame = mailbox_.take_frame()) {
                if (!closed_) display_.show(*frame);
                needs_redraw_ = false;
            }
            if (needs_redraw_ && !closed_) display_.redraw();
            needs_redraw_ = false;
        }
    }

  private:
    void handle(const SDL_Event& event) {
        if (event.type == SDL_QUIT ||
            (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE)) {
            if (!closed_) display_.hide();
            closed_ = true;
            mailbox_.post_stop(StopReason::window_closed);
            return;
        }
        if (event.type == SDL_WINDOWEVENT) {
            const Uint8 what = event.window.event;
            if (what == SDL_WINDOWEVENT_EXPOSED || what == SDL_WINDOWEVENT_SIZE_CHANGED ||
                what == SDL_WINDOWEVENT_RESIZED || what == SDL_WINDOWEVENT_SHOWN)
                needs_redraw_ = true;
            return;
        }
        if (event.type == SDL_RENDER_TARGETS_RESET || event.type == SDL_RENDER_DEVICE_RESET) {
            needs_redraw_ = true;
            return;
        }
        if (inputs_.handle(event, mailbox_)) display_.toggle_fullscreen();
    }

    WindowDisplay& display_;
    WindowMailbox& mailbox_;
    WindowInputs& inputs_;
    bool closed_ = false;
    bool needs_redraw_ = false;
};

// Wakes the window's thread from SDL_WaitEventTimeout; SDL_PushEvent may be
// called from any thread.
class WakeEvent {
  public:
    WakeEvent() : type_(SDL_RegisterEvents(1)) {}
    void push() const {
        if (type_ == Uint32(-1)) return;
        SDL_Event event{};
        event.type = type_;
        SDL_PushEvent(&event);
    }

  private:
    Uint32 type_;
};

void report_sound(const SquareWaveAudio::Opened& sound, bool verbose) {
    if (!sound.audio) std::cerr << "No sound device found; playing without sound.\n";
    if (!verbose) return;
    if (sound.audio)
        std::cerr << "boundarium: sound driver " << sound.driver << " (" << sound.why << ")\n";
    else
        std::cerr << "boundarium: no sound driver (" << sound.why << ")\n";
}

}  // namespace

std::optional<int> run_in_window(const WindowOptions& options, ScheduledInput* script,
                                 const std::function<int(Host&)>& game, std::string& error) {
    // SIGINT and SIGTERM are the program's own business (stop_signal.h).
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // Without a display only the game's own message should say so.
    skip_video_drivers_that_cannot_connect();
    sdl::Library library;  // first: SDL_Quit runs after everything else closed
    std::unique_ptr<WindowDisplay> display = WindowDisplay::open(options, error);
    if (!display) return std::nullopt;
    if (options.verbose) std::cerr << "boundarium: renderer " << display->renderer_report() << '\n';
    SquareWaveAudio::Opened sound = SquareWaveAudio::open();
    report_sound(sound, options.verbose);

    const WakeEvent wake;
    WindowMailbox mailbox([&wake] { wake.push(); });
    GameThreadHost host(mailbox, script, sound.audio.get(), display->refresh_interval_ns(),
                        {options.replay, options.speed});
    host.refuse_keys(options.refuses_key);
    WindowInputs inputs(options.key_places);
    SDL_StartTextInput();
    int code = 0;
    std::exception_ptr failure;
    std::thread game_thread([&] {
        pthread_setname_np(pthread_self(), "game");  // for top, perf and the benchmark
        try {
            code = game(host);
        } catch (...) {
            failure = std::current_exception();
        }
        mailbox.post_game_finished();
    });
    WindowLoop(*display, mailbox, inputs).run();
    game_thread.join();
    SDL_StopTextInput();
    if (failure) std::rethrow_exception(failure);
    return code;
}

}  // namespace bkt
