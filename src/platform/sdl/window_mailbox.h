#pragma once
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "machine/host.h"
#include "platform/key_places.h"

namespace bkt {

// A copy of the emulated screen, handed from the game thread to the window.
struct FrameCopy {
    int width_px = 0;
    int height_px = 0;
    std::vector<std::uint8_t> pixels;  // colour numbers, row by row
};

// What the window's thread has for the game thread.
struct WindowInput {
    std::vector<PostedKey> keys;
    std::optional<StopReason> stop;
};

// The one meeting point of the window's thread (SDL: events, picture, sound
// device) and the game thread (the emulated PC). Keys and stop requests go to
// the game, pictures come back; each side sleeps until the other has something.
class WindowMailbox {
  public:
    // `wake_window` is called (on the game thread) when the window's thread has
    // something new to look at; it must be safe to call from any thread.
    explicit WindowMailbox(std::function<void()> wake_window)
        : wake_window_(std::move(wake_window)) {}
    WindowMailbox(const WindowMailbox&) = delete;
    WindowMailbox& operator=(const WindowMailbox&) = delete;

    // ---- The window's side ---------------------------------------------------
    void post_keys(const std::vector<std::string>& keys);
    void post_presses(std::vector<PostedKey> keys);
    void post_stop(StopReason reason);  // the first reason stays
    std::optional<FrameCopy> take_frame();
    bool game_finished() const;

    // ---- The game's side -----------------------------------------------------
    WindowInput take_input();
    // Sleeps until input is waiting or the wall clock reaches `deadline_wall_ns`
    // (no deadline: until input). True when input is waiting.
    bool wait_for_input(std::optional<std::int64_t> deadline_wall_ns);
    // A picture not yet taken is replaced: the window shows the newest one.
    void post_frame(FrameCopy frame);
    void post_game_finished();

  private:
    bool input_waiting() const { return !keys_.empty() || (stop_ && !stop_taken_); }

    std::function<void()> wake_window_;
    mutable std::mutex mutex_;
    std::condition_variable input_arrived_;
    std::vector<PostedKey> keys_;
    std::optional<StopReason> stop_;
    bool stop_taken_ = false;
    std::optional<FrameCopy> frame_;
    bool game_finished_ = false;
};

}  // namespace bkt
