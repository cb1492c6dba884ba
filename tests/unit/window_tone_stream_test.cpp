// The sound device's stream of tones, and when it may rest: a simulated device
// asks for blocks on a simulated wall clock, once running all the time and once
// sleeping while the stream rests, woken by each tone.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "platform/sdl/tone_stream.h"

namespace bkt {
namespace {

constexpr int rate_hz = 48000;
constexpr int ramp_samples = 48;
constexpr std::int16_t amplitude = 5000;
constexpr std::size_t block_samples = 240;
constexpr std::int64_t block_ns = 5'000'000;
constexpr std::int64_t ms = 1'000'000;
// How long the woken audio thread takes to ask for its block.
constexpr std::int64_t wake_latency_ns = 50'000;

std::int64_t samples_for(std::int64_t duration_ns) {
    return duration_ns * rate_hz / 1'000'000'000;
}

// A sound device asking for a block every block_ns. A resting device stops
// asking while the stream rests and is woken by the next tone.
class SimulatedDevice {
  public:
    explicit SimulatedDevice(bool rests) : rests_(rests) {}

    // Runs the device's requests up to `wall_ns`.
    void run_until(std::int64_t wall_ns) {
        while (next_request_ns_ && *next_request_ns_ <= wall_ns) {
            if (rests_ && stream.resting()) {
                next_request_ns_.reset();  // asleep until the next tone
                break;
            }
            std::vector<std::int16_t> block(block_samples);
            const std::int64_t position = stream.position();
            stream.render(block, *next_request_ns_);
            for (std::size_t i = 0; i < block.size(); ++i)
                if (block[i] != 0) sounded_.push_back({position + std::int64_t(i), block[i]});
            *next_request_ns_ += block_ns;
        }
    }

    // The game thread queues a tone at `now_ns`, due at `start_ns`. Returns the
    // stream's position for that moment: the sample the device makes now.
    std::int64_t add(const ToneEvent& tone, std::int64_t start_ns, std::int64_t now_ns) {
        run_until(now_ns);
        stream.add(tone, start_ns, now_ns);
        if (!next_request_ns_) {
            next_request_ns_ = now_ns + wake_latency_ns;
            return stream.position();
        }
        return samples_for(now_ns);  // a running device keeps in step with the wall clock
    }

    struct Sample {
        std::int64_t position;
        std::int16_t value;
    };
    // Every sample that was not silent, with its position.
    const std::vector<Sample>& sounded() const { return sounded_; }
    std::vector<std::int16_t> sounded_values() const {
        std::vector<std::int16_t> values;
        for (const Sample& s : sounded_) values.push_back(s.value);
        return values;
    }
    // Whether the device has stopped asking for samples.
    bool asleep() const { return !next_request_ns_; }

    ToneStream stream{rate_hz, ramp_samples, amplitude, 0};

  private:
    bool rests_;
    std::optional<std::int64_t> next_request_ns_ = 0;
    std::vector<Sample> sounded_;
};

const ToneEvent beep{0, 20 * ms, 440};

TEST(ToneStream, RestsWhileNoToneIsQueued) {
    SimulatedDevice device(true);
    device.run_until(1000 * ms);
    EXPECT_TRUE(device.stream.resting());
    EXPECT_TRUE(device.asleep());

    device.add(beep, 1203 * ms, 1201 * ms);
    EXPECT_FALSE(device.stream.resting());
    EXPECT_FALSE(device.asleep());
    device.run_until(1240 * ms);  // the tone is over
    EXPECT_TRUE(device.stream.resting());
    EXPECT_TRUE(device.asleep());
    EXPECT_FALSE(device.sounded().empty());

    // A tone the mixer cannot play leaves nothing to wake for.
    device.add({0, 20 * ms, rate_hz}, 2000 * ms, 2000 * ms);
    EXPECT_TRUE(device.stream.resting());
}

TEST(ToneStream, AToneAfterARestHasTheSamePlaceAndSamplesAsOnARunningDevice) {
    struct Case {
        const char* what;
        std::int64_t now_ns;
        std::int64_t start_ns;
    };
    const Case cases[] = {
        {"due a little ahead", 1'002'345'678, 1'005'345'678},
        {"due far ahead", 1'002'345'678, 1'042'000'000},
        {"due between two of the device's blocks", 3'000'100'000, 3'004'000'000},
    };
    for (const Case& c : cases) {
        SimulatedDevice running(false), resting(true);
        const std::int64_t running_now = running.add(beep, c.start_ns, c.now_ns);
        const std::int64_t resting_now = resting.add(beep, c.start_ns, c.now_ns);
        running.run_until(c.start_ns + 100 * ms);
        resting.run_until(c.start_ns + 100 * ms);
        ASSERT_FALSE(running.sounded().empty()) << c.what;
        ASSERT_FALSE(resting.sounded().empty()) << c.what;
        // After a rest exactly as far after the moment the tone was queued as
        // the wall clock says; never later than the running device, which
        // cannot start it inside a block already made.
        const std::int64_t resting_after = resting.sounded().front().position - resting_now;
        const std::int64_t running_after = running.sounded().front().position - running_now;
        EXPECT_EQ(resting_after, samples_for(c.start_ns - c.now_ns)) << c.what;
        EXPECT_LE(resting_after, running_after) << c.what;
        EXPECT_LE(running_after - resting_after, std::int64_t(block_samples)) << c.what;
        EXPECT_EQ(resting.sounded_values(), running.sounded_values()) << c.what;
    }
}

TEST(ToneStream, ALateToneAfterARestStartsWithTheFirstSampleMade) {
    SimulatedDevice running(false), resting(true);
    const std::int64_t now_ns = 1'002'345'678, start_ns = now_ns - 3 * ms;  // already due
    running.add(beep, start_ns, now_ns);
    const std::int64_t resting_now = resting.add(beep, start_ns, now_ns);
    running.run_until(now_ns + 100 * ms);
    resting.run_until(now_ns + 100 * ms);
    ASSERT_FALSE(resting.sounded().empty());
    EXPECT_EQ(resting.sounded().front().position, resting_now);
    // The running device starts it with its next block, and ends it as late.
    EXPECT_EQ(running.sounded().front().position % std::int64_t(block_samples), 0);
    EXPECT_EQ(resting.sounded_values(), running.sounded_values());
}

TEST(ToneStream, ATuneKeepsItsNoteDistancesAcrossRests) {
    SimulatedDevice running(false), resting(true);
    // Three 10 ms notes, 40 ms apart in virtual time: the stream rests between them.
    const std::int64_t first_ns = 5'000'001'234;
    for (int note = 0; note < 3; ++note) {
        const std::int64_t virtual_ns = 40 * ms * note;
        const ToneEvent tone{virtual_ns, 10 * ms, 523 + 100 * note};
        const std::int64_t due_ns = first_ns + virtual_ns;
        running.add(tone, due_ns, due_ns - 2 * ms);
        resting.add(tone, due_ns, due_ns - 2 * ms);
        if (note < 2) {
            resting.run_until(due_ns + 30 * ms);
            EXPECT_TRUE(resting.asleep()) << "between notes " << note << " and " << note + 1;
        }
    }
    running.run_until(first_ns + 200 * ms);
    resting.run_until(first_ns + 200 * ms);
    // Where each note begins: the first sample after a silence.
    const auto onsets = [](const SimulatedDevice& device) {
        std::vector<std::int64_t> starts;
        std::int64_t last = -2;
        for (const auto& s : device.sounded()) {
            if (s.position > last + ramp_samples) starts.push_back(s.position);
            last = s.position;
        }
        return starts;
    };
    const std::vector<std::int64_t> running_onsets = onsets(running);
    const std::vector<std::int64_t> resting_onsets = onsets(resting);
    ASSERT_EQ(running_onsets.size(), 3u);
    ASSERT_EQ(resting_onsets.size(), 3u);
    for (std::size_t i = 1; i < 3; ++i) {
        EXPECT_EQ(resting_onsets[i] - resting_onsets[0], samples_for(40 * ms * std::int64_t(i)));
        EXPECT_EQ(running_onsets[i] - running_onsets[0], samples_for(40 * ms * std::int64_t(i)));
    }
    EXPECT_EQ(resting.sounded_values(), running.sounded_values());
}

TEST(ToneStream, ARestOfDaysEndsWithTheToneInItsPlace) {
    SimulatedDevice resting(true);
    resting.run_until(10 * ms);
    const std::int64_t now_ns = 100LL * 3600 * 1'000'000'000;  // 100 hours later
    const std::int64_t resting_now = resting.add(beep, now_ns + 4 * ms, now_ns);
    resting.run_until(now_ns + 100 * ms);
    ASSERT_FALSE(resting.sounded().empty());
    EXPECT_EQ(resting.sounded().front().position - resting_now, samples_for(4 * ms));
}

}  // namespace
}  // namespace bkt
