// The window backend's game-thread host, without a window: keys and stop
// requests from the mailbox, pictures handed back, virtual time kept with wall
// time by sleeping.
#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <thread>
#include <vector>

#include "machine/key_buffer.h"
#include "machine/machine.h"
#include "platform/notice_overlay.h"
#include "platform/sdl/game_thread_host.h"
#include "platform/steady_time.h"

namespace bkt {
namespace {

constexpr std::int64_t refresh_ns = 16'666'666;

struct GameThread {
    explicit GameThread(ScheduledInput* script = nullptr, WatchMode watch = {})
        : host{mailbox, script, nullptr, refresh_ns, watch} {}
    WindowMailbox mailbox{[] {}};
    GameThreadHost host;
    Trace trace;
    Machine machine{host, trace};
};

// The game waits for a key that the window posts 60 ms later; how long that
// took in wall time and in virtual time.
struct Waited {
    std::int64_t wall_ns;
    std::int64_t virtual_ns;
};
Waited wait_for_key_posted_after_60_ms(GameThread& game) {
    const std::int64_t wall_before_ns = steady_now_ns();
    const std::int64_t virtual_before_ns = game.machine.now_ns();
    std::thread window([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        game.mailbox.post_keys({"z"});
    });
    EXPECT_EQ(game.machine.wait_for_key(), "z");
    window.join();
    return {steady_now_ns() - wall_before_ns, game.machine.now_ns() - virtual_before_ns};
}

// One scheduled key, as a recording's or a script's.
class OneKeyAt final : public ScheduledInput {
  public:
    OneKeyAt(std::int64_t time_ns, std::string key) : time_ns_(time_ns), key_(std::move(key)) {}
    void deliver_due(Machine& machine) override {
        if (done_ || machine.now_ns() < time_ns_) return;
        machine.key_buffer().push(key_);
        done_ = true;
    }
    std::optional<std::int64_t> next_time_ns() const override {
        if (done_) return std::nullopt;
        return time_ns_;
    }

  private:
    std::int64_t time_ns_;
    std::string key_;
    bool done_ = false;
};

TEST(GameThreadHost, WaitsForAKeyFromTheWindowWithVirtualTimeInStepWithWallTime) {
    GameThread game;
    game.machine.set_mode(ScreenMode::graphics_320x200);
    game.machine.filled_box(0, 0, 9, 9, 4);
    const auto [waited_wall_ns, waited_virtual_ns] = wait_for_key_posted_after_60_ms(game);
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
    const std::int64_t wall_before_ns = steady_now_ns();
    // Busy without waiting: 200 ms of virtual time in short machine calls.
    while (game.machine.now_ns() < 200'000'000) game.machine.read_key();
    const std::int64_t wall_ns = steady_now_ns() - wall_before_ns;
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
    const std::int64_t wall_before_ns = steady_now_ns();
    game.machine.pause_ns(5'000'000'000);
    EXPECT_LT(steady_now_ns() - wall_before_ns, 1'000'000'000);
    EXPECT_THROW(game.machine.wait_for_key(), HostStop);
}

TEST(GameThreadHost, AScheduledKeyArrivesAtExactlyItsVirtualTimeWhileTheGameWaits) {
    // An odd time, not on any pacing or refresh step.
    constexpr std::int64_t due_ns = 37'123'457;
    OneKeyAt script(due_ns, "k");
    GameThread game(&script);
    EXPECT_EQ(game.machine.wait_for_key(), "k");
    EXPECT_EQ(game.machine.now_ns(), due_ns);
}

TEST(GameThreadHost, AReplayIgnoresThePlayersKeysAndEscStopsItAsAClosedWindow) {
    constexpr std::int64_t due_ns = 30'000'000;
    OneKeyAt script(due_ns, "r");
    GameThread game(&script, {.replay = true});
    game.mailbox.post_keys({"a", "\r"});
    EXPECT_EQ(game.machine.wait_for_key(), "r");  // the recording's key, not the player's
    EXPECT_EQ(game.machine.now_ns(), due_ns);
    EXPECT_TRUE(game.machine.key_buffer().empty());

    game.mailbox.post_keys({"b", keys::esc});
    try {
        game.machine.wait_for_key();
        FAIL() << "Esc did not stop the replay";
    } catch (const HostStop& stop) {
        EXPECT_EQ(stop.reason, StopReason::window_closed);
    }
}

TEST(GameThreadHost, KeysByPlaceGiveTheLayoutsKeyToATypedAnswerAndThePlaceToTheRunningGame) {
    GameThread game;
    // AZERTY: the key at US q's place types "a".
    game.mailbox.post_presses({placed_press("q", "a")});
    EXPECT_EQ(game.machine.wait_for_key(), "a");
    game.mailbox.post_presses({placed_press("q", "a"), typed_press("q", true)});
    game.host.on_clock(game.machine);
    EXPECT_EQ(game.machine.key_buffer().pop(), "q");
    EXPECT_TRUE(game.machine.key_buffer().empty()) << "a 'q' typed elsewhere is no battle key";
}

TEST(GameThreadHost, ANoticeLiesOverThePictureHandedOverAndNeverOnTheGamesScreen) {
    GameThread game;
    game.machine.set_mode(ScreenMode::graphics_320x200);
    game.machine.filled_box(0, 0, 319, 199, 4);
    // Looks come in virtual time and at most one a frame in wall time: on a
    // loaded machine a pause may pass without one.
    const auto next_frame = [&game] {
        std::optional<FrameCopy> frame;
        for (int step = 0; step < 200 && !frame; ++step) {
            game.machine.pause_ns(20'000'000);
            frame = game.mailbox.take_frame();
        }
        return frame;
    };
    ASSERT_TRUE(next_frame());
    const std::vector<std::uint8_t> games_screen(game.machine.framebuffer().pixels().begin(),
                                                 game.machine.framebuffer().pixels().end());
    std::vector<std::uint8_t> with_notice = games_screen;
    lay_notice_over(with_notice, ScreenMode::graphics_320x200, "Machine 2 has left the match.");

    // The picture does not change, yet the notice is handed over at a later
    // look, and taken away again when it goes.
    game.host.show_notice("Machine 2 has left the match.");
    std::optional<FrameCopy> frame = next_frame();
    ASSERT_TRUE(frame);
    EXPECT_TRUE(frame->pixels == with_notice);
    game.host.show_notice("");
    frame = next_frame();
    ASSERT_TRUE(frame);
    EXPECT_TRUE(frame->pixels == games_screen);
    const std::span<const std::uint8_t> now = game.machine.framebuffer().pixels();
    EXPECT_TRUE(std::equal(now.begin(), now.end(), games_screen.begin(), games_screen.end()));
}

TEST(GameThreadHost, WatchedFasterVirtualTimeRunsThatManyTimesTheWallClock) {
    constexpr double speed = 4;
    GameThread game(nullptr, {.speed = speed});
    const auto [waited_wall_ns, waited_virtual_ns] = wait_for_key_posted_after_60_ms(game);
    // Loose, as the machine is shared: well beyond one times the wall clock.
    EXPECT_GE(waited_virtual_ns, std::int64_t(speed * 40'000'000));
    EXPECT_LE(waited_virtual_ns, std::int64_t(speed * double(waited_wall_ns + 20'000'000)));
}

}  // namespace
}  // namespace bkt
