// The window backend's game-thread host, without a window: keys and stop
// requests from the mailbox, pictures handed back, virtual time kept with wall
// time by sleeping.
#include <gtest/gtest.h>

#include <thread>

#include "machine/machine.h"
#include "platform/sdl/game_thread_host.h"
#include "platform/sdl/wall_clock.h"

namespace bkt {
namespace {

constexpr std::int64_t refresh_ns = 16'666'666;

struct GameThread {
    WindowMailbox mailbox{[] {}};
    GameThreadHost host{mailbox, nullptr, nullptr, refresh_ns};
    Trace trace;
    Machine machine{host, trace};
};

TEST(GameThreadHost, WaitsForAKeyFromTheWindowWithVirtualTimeInStepWithWallTime) {
    GameThread game;
    game.machine.set_mode(ScreenMode::graphics_320x200);
    game.machine.filled_box(0, 0, 9, 9, 4);
    const std::int64_t wall_before_ns = wall_clock_ns();
    const std::int64_t virtual_before_ns = game.machine.now_ns();
    std::thread window([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        game.mailbox.post_keys({"z"});
    });
    EXPECT_EQ(game.machine.wait_for_key(), "z");
    window.join();
    const std::int64_t waited_wall_ns = wall_clock_ns() - wall_before_ns;
    const std::int64_t waited_virtual_ns = game.machine.now_ns() - virtual_before_ns;
    EXPECT_GE(waited_wall_ns, 60'000'000);
    // Loose: the machine is shared, but virtual time must have followed the wall.
    EXPECT_GE(waited_virtual_ns, 40'000'000);
    EXPECT_LE(waited_virtual_ns, waited_wall_ns + 20'000'000);

    // The picture it waited on was handed to the window.
    const std::optional<FrameCopy> frame = game.mailbox.take_frame();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->width_px, 320);
    EXPECT_EQ(frame->height_px, 200);
    EXPECT_EQ(frame->pixels[0], 4);
    EXPECT_EQ(frame->pixels[10], 0);
}

TEST(GameThreadHost, PacesABusyGameToTheWallClock) {
    GameThread game;
    const std::int64_t wall_before_ns = wall_clock_ns();
    // Busy without waiting: 200 ms of virtual time in short machine calls.
    while (game.machine.now_ns() < 200'000'000) game.machine.read_key();
    const std::int64_t wall_ns = wall_clock_ns() - wall_before_ns;
    EXPECT_GE(wall_ns, 150'000'000);  // it slept instead of racing ahead
}

TEST(GameThreadHost, AChangedPictureAfterAKeyIsHandedOverAtOnce) {
    GameThread game;
    game.machine.set_mode(ScreenMode::graphics_320x200);
    game.machine.pause_ns(50'000'000);  // settle: the first picture has been handed over
    ASSERT_TRUE(game.mailbox.take_frame());
    std::thread window([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        game.mailbox.post_keys({"a"});
    });
    std::string key;
    while ((key = game.machine.read_key()).empty()) {
    }  // busy polling, as the menu does; paced, so mostly asleep
    window.join();
    EXPECT_EQ(key, "a");
    game.machine.filled_box(0, 0, 3, 3, 2);
    game.machine.pause_ns(3'000'000);  // well within one refresh of virtual time
    const std::optional<FrameCopy> frame = game.mailbox.take_frame();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->pixels[0], 2);
}

TEST(GameThreadHost, AStopFromTheWindowIsThrownOnTheGameThreadAndHolds) {
    GameThread game;
    game.mailbox.post_stop(StopReason::window_closed);
    try {
        game.machine.wait_for_key();
        FAIL() << "no stop";
    } catch (const HostStop& stop) {
        EXPECT_EQ(stop.reason, StopReason::window_closed);
    }
    // Winding up (saving) runs on without waiting; a further wait stops again.
    const std::int64_t wall_before_ns = wall_clock_ns();
    game.machine.pause_ns(5'000'000'000);
    EXPECT_LT(wall_clock_ns() - wall_before_ns, 1'000'000'000);
    EXPECT_THROW(game.machine.wait_for_key(), HostStop);
}

}  // namespace
}  // namespace bkt
