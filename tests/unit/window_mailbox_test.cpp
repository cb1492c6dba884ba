// The meeting point of the window's thread and the game thread.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/sdl/renderer_choice.h"
#include "platform/sdl/window_mailbox.h"
#include "platform/steady_time.h"

namespace bkt {
namespace {

// Reduces the input to the typed text of its keys, in posting order, so a test can compare it with
// a plain list.
std::vector<std::string> typed_keys(const WindowInput& input) {
    std::vector<std::string> typed;
    for (const PostedKey& key : input.keys) typed.push_back(key.typed);
    return typed;
}

TEST(WindowMailbox, KeysAndTheStopReachTheGameInOrderOnce) {
    WindowMailbox mailbox([] {});
    mailbox.post_keys({"a", "b"});
    mailbox.post_keys({"c"});
    mailbox.post_stop(StopReason::window_closed);
    mailbox.post_stop(StopReason::signal);  // the first reason stays
    WindowInput input = mailbox.take_input();
    EXPECT_EQ(typed_keys(input), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(input.stop, StopReason::window_closed);
    // The first take emptied the mailbox, so neither the keys nor the stop may turn up a second
    // time.
    input = mailbox.take_input();
    EXPECT_TRUE(input.keys.empty());
    EXPECT_FALSE(input.stop);
}

TEST(WindowMailbox, AKeyFromTheOtherThreadEndsTheGamesSleep) {
    WindowMailbox mailbox([] {});
    std::thread window([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        mailbox.post_keys({"x"});
    });
    // No deadline is given, so only the posted key can end this sleep; if the wake were lost, the
    // test would hang instead of failing.
    EXPECT_TRUE(mailbox.wait_for_input(std::nullopt));
    window.join();
    EXPECT_EQ(typed_keys(mailbox.take_input()), (std::vector<std::string>{"x"}));
}

TEST(WindowMailbox, ASleepWithADeadlineEndsWithoutInput) {
    WindowMailbox mailbox([] {});
    // The deadline is a point on the steady clock, 5 ms from now, not a duration.
    const std::int64_t deadline_ns = steady_now_ns() + 5'000'000;
    EXPECT_FALSE(mailbox.wait_for_input(deadline_ns));
    EXPECT_GE(steady_now_ns(), deadline_ns);
}

TEST(WindowMailbox, TheWindowGetsTheNewestPictureAndOneWakeForIt) {
    std::atomic<int> wakes = 0;
    WindowMailbox mailbox([&] { ++wakes; });
    mailbox.post_frame({1, 1, {3}});
    mailbox.post_frame({1, 1, {4}});  // not yet taken: replaces the first
    // The second picture finds one still waiting, so the window is not woken again.
    EXPECT_EQ(wakes, 1);
    const std::optional<FrameCopy> frame = mailbox.take_frame();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->pixels, (std::vector<std::uint8_t>{4}));
    EXPECT_FALSE(mailbox.take_frame());
    EXPECT_FALSE(mailbox.game_finished());
    mailbox.post_game_finished();
    EXPECT_TRUE(mailbox.game_finished());
    // One wake for the two pictures and one for the end of the game; taking the picture adds none.
    EXPECT_EQ(wakes, 2);
}

TEST(RendererChoice, KnowsTheSoftwareRasterisersByName) {
    // The match must ignore case and any text around the rasteriser's name.
    for (const char* name :
         {"llvmpipe (LLVM 15.0.6, 256 bits)", "softpipe", "Mesa X11 swrast", "LLVMPIPE"})
        EXPECT_TRUE(is_software_rasteriser(name)) << name;
    // "Mesa" alone does not mean software, and an empty name counts as hardware.
    for (const char* name : {"AMD Radeon RX 6600 (radeonsi, navi23)", "Mesa Intel(R) UHD 620", ""})
        EXPECT_FALSE(is_software_rasteriser(name)) << name;
}

}  // namespace
}  // namespace bkt
