// The pacing of captured audio on a virtual clock: bursts of seconds reach the I/O cycles one
// buffer at a time as the clock reaches them, late audio catches up at a bounded speed, and no
// frame is lost, repeated or reordered on the way.

#include "AllocationCount.h"
#include "CoreAudio/CapturePacer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

using namespace CoreAudio;

namespace {

constexpr Float64 kRate = 44100.0;
constexpr UInt32 kChannels = 2;
constexpr UInt32 kBuffer = 512;
constexpr UInt64 kMicros = 1000000;
constexpr UInt64 kNever = ~UInt64(0);

UInt64 micros(double seconds) {
    return UInt64(std::llround(seconds * double(kMicros)));
}

// Audio as it arrives: `seconds` of frames at `at`, continuing a ramp (left = frame number,
// right = its negative), or a hole of that length.
struct Arrival {
    double at;
    double seconds;
    bool hole = false;
};

// What the cycles got, and the most one pump handed on.
struct Handed {
    std::vector<float> left;
    std::vector<float> right;
    std::vector<UInt32> cycleFrames;
    UInt32 mostCyclesPerPump = 0;
    UInt64 frameNumber = 0; // of the next arriving frame
};

class CapturePacerTest : public ::testing::Test {
protected:
    void SetUp() override { pacer.start(kChannels, kBuffer, kRate); }

    std::function<bool(const float*, UInt32)> collect() {
        return [this](const float* samples, UInt32 frames) {
            for (UInt32 f = 0; f < frames; ++f) {
                run.left.push_back(samples[f * kChannels]);
                run.right.push_back(samples[f * kChannels + 1]);
            }
            run.cycleFrames.push_back(frames);
            ++cyclesThisPump;
            return true;
        };
    }

    void arrive(const Arrival& arrival) {
        const auto frames = size_t(std::llround(arrival.seconds * kRate));
        std::vector<float> samples(frames * kChannels);
        for (size_t f = 0; f < frames; ++f) {
            samples[f * kChannels] = float(run.frameNumber + f);
            samples[f * kChannels + 1] = -float(run.frameNumber + f);
        }
        run.frameNumber += frames;
        pacer.append(arrival.hole ? nullptr : samples.data(), samples.size(), micros(arrival.at));
        pump(micros(arrival.at));
    }

    void pump(UInt64 now) {
        cyclesThisPump = 0;
        pacer.pump(now, collect());
        run.mostCyclesPerPump = std::max(run.mostCyclesPerPump, cyclesThisPump);
    }

    // Runs the clock to `until` as the loop does: arrivals pump, and so does the timer at
    // the time nextDue gave.
    void runUntil(std::vector<Arrival> arrivals, double until) {
        std::sort(arrivals.begin(), arrivals.end(),
                  [](const Arrival& a, const Arrival& b) { return a.at < b.at; });
        size_t next = 0;
        UInt64 timer = 0;
        for (;;) {
            const UInt64 arrivalAt = next < arrivals.size() ? micros(arrivals[next].at) : kNever;
            const UInt64 at = std::min(arrivalAt, timer ? timer : kNever);
            if (at > micros(until))
                return;
            if (at == arrivalAt)
                arrive(arrivals[next++]);
            else
                pump(at);
            timer = pacer.nextDue(at);
        }
    }

    // Every frame handed on is the next one of the ramp.
    void expectRampInOrder() const {
        for (size_t f = 0; f < run.left.size(); ++f) {
            ASSERT_EQ(run.left[f], float(f)) << "frame " << f;
            ASSERT_EQ(run.right[f], -float(f)) << "frame " << f;
        }
    }

    CapturePacer pacer;
    Handed run;
    UInt32 cyclesThisPump = 0;
};

struct PaceCase {
    const char* name;
    std::vector<Arrival> arrivals;
    double until;
    UInt64 handedOn; // frames handed on by `until`
    UInt32 mostCyclesPerPump;
};

class PaceTest : public CapturePacerTest, public ::testing::WithParamInterface<PaceCase> {};

TEST_P(PaceTest, HandsOnWholeBuffersAsTheClockReachesThem) {
    const auto& c = GetParam();
    runUntil(c.arrivals, c.until);
    EXPECT_EQ(run.left.size(), c.handedOn);
    EXPECT_EQ(pacer.deliveredFrames(), c.handedOn);
    EXPECT_EQ(run.mostCyclesPerPump, c.mostCyclesPerPump);
    for (auto frames : run.cycleFrames)
        EXPECT_EQ(frames, kBuffer);
    expectRampInOrder();
}

// Whole buffers the clock has reached after `seconds`, plus the one a device hands on at once.
UInt64 onTime(double seconds) {
    return (UInt64(std::floor(seconds * kRate)) / kBuffer + 1) * kBuffer;
}

INSTANTIATE_TEST_SUITE_P(
    Sources, PaceTest,
    ::testing::Values(
        // Two seconds at once, as a source with a fixed two-second latency delivers them: one
        // buffer per pump, never the whole burst.
        PaceCase{"BurstAhead", {{0.0, 2.0}}, 1.5, onTime(1.5), 1},
        PaceCase{"BurstsBackToBack", {{0.0, 2.0}, {2.0, 2.0}, {4.0, 2.0}}, 5.0, onTime(5.0), 1},
        // Small blocks as they come: each is handed on at once.
        PaceCase{"SmallBlocks",
                 {{0.0, 0.02}, {0.02, 0.02}, {0.04, 0.02}, {0.06, 0.02}, {0.08, 0.02}},
                 0.1,
                 (UInt64(std::llround(0.1 * kRate)) / kBuffer) * kBuffer,
                 1},
        // One buffer, then a second of nothing, then the late second at once: it catches up
        // at a bounded speed and is all handed on a while later.
        PaceCase{"LateBurstCatchesUp",
                 {{0.0, 512.0 / kRate}, {1.0, 1.0}},
                 1.5,
                 kBuffer + UInt64(44100 / kBuffer) * kBuffer,
                 CapturePacer::kCatchUpCycles}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CapturePacerTest, LateAudioIsNeverDropped) {
    runUntil({{0.0, 512.0 / kRate}, {1.0, 1.0}, {3.0, 1.0}}, 6.0);
    EXPECT_EQ(run.left.size(), run.frameNumber / kBuffer * kBuffer);
    EXPECT_EQ(run.mostCyclesPerPump, CapturePacer::kCatchUpCycles);
    expectRampInOrder();
}

TEST_F(CapturePacerTest, AHoleIsHandedOnAsSilence) {
    runUntil({{0.0, 1024.0 / kRate, true}}, 1.0);
    ASSERT_EQ(run.left.size(), 1024u);
    EXPECT_TRUE(std::all_of(run.left.begin(), run.left.end(), [](float s) { return s == 0; }));
}

TEST_F(CapturePacerTest, NothingIsHandedOnBeforeAudioArrives) {
    pump(micros(10.0));
    EXPECT_TRUE(run.left.empty());
    EXPECT_EQ(pacer.nextDue(micros(10.0)), 0u);
}

TEST_F(CapturePacerTest, TheClockStartsWithTheFirstAudio) {
    // Audio that arrives late at the start is not behind a clock that ran before it.
    runUntil({{3.0, 2.0}}, 4.0);
    EXPECT_EQ(run.left.size(), onTime(1.0));
    EXPECT_EQ(run.mostCyclesPerPump, 1u);
}

TEST_F(CapturePacerTest, NextDueIsTheTimeOfTheNextBufferOrOneBufferLaterWhenBehind) {
    arrive({0.0, 1.0});
    const UInt64 period = UInt64(std::ceil(kBuffer * double(kMicros) / kRate));
    // On time: the second buffer falls due when the clock reaches the first one's end.
    EXPECT_EQ(pacer.nextDue(0), UInt64(std::ceil(kBuffer * double(kMicros) / kRate)));
    // Far behind: the pump just handed on its most, so the next one waits a buffer's time.
    pump(micros(0.5));
    EXPECT_EQ(pacer.nextDue(micros(0.5)), micros(0.5) + period);
}

struct DrainCase {
    const char* name;
    std::vector<Arrival> arrivals;
    double pumpedUntil;
    double stopAt;
    UInt64 handedOn; // frames in all, the last cycle possibly short
};

class DrainTest : public CapturePacerTest, public ::testing::WithParamInterface<DrainCase> {};

TEST_P(DrainTest, AStopTakesTheAudioUpToTheStopMoment) {
    const auto& c = GetParam();
    runUntil(c.arrivals, c.pumpedUntil);
    pacer.drain(micros(c.stopAt), collect());
    EXPECT_EQ(run.left.size(), c.handedOn);
    EXPECT_EQ(pacer.queuedFrames(), 0u);
    expectRampInOrder();
    // What was queued beyond the stop is gone: a later pump hands on nothing more.
    const size_t before = run.left.size();
    pump(micros(c.stopAt + 10.0));
    EXPECT_EQ(run.left.size(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Stops, DrainTest,
    ::testing::Values(
        // Ahead of the clock: the frames up to the stop (and the buffer a device hands on at
        // once), no more.
        DrainCase{"BurstAhead", {{0.0, 2.0}}, 0.5, 0.5, UInt64(std::floor(0.5 * kRate)) + kBuffer},
        // Behind the clock: everything that arrived, although the catch-up had not got there.
        DrainCase{"LateBurst",
                  {{0.0, 512.0 / kRate}, {1.0, 1.0}},
                  1.0,
                  1.0,
                  512 + UInt64(std::llround(1.0 * kRate))},
        // A part of a buffer is handed on as a short last cycle.
        DrainCase{"ShortLastCycle", {{0.0, 700.0 / kRate}}, 0.0, 1.0, 700}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CapturePacerTest, ACycleThatStopsTheDeviceEndsTheHandingOn) {
    pacer.append(std::vector<float>(kBuffer * kChannels * 8).data(), kBuffer * kChannels * 8, 0);
    int cycles = 0;
    pacer.pump(micros(1.0), [&](const float*, UInt32) { return ++cycles < 2; });
    EXPECT_EQ(cycles, 2);
    EXPECT_EQ(pacer.deliveredFrames(), 2u * kBuffer);
}

TEST_F(CapturePacerTest, StartForgetsTheQueueAndTheClock) {
    arrive({0.0, 1.0});
    pacer.start(kChannels, kBuffer, kRate);
    EXPECT_EQ(pacer.queuedFrames(), 0u);
    EXPECT_EQ(pacer.deliveredFrames(), 0u);
    EXPECT_EQ(pacer.nextDue(micros(5.0)), 0u);
}

// Arrivals of odd sizes for longer than the ring holds: the frames that wrap round its end and
// those of a burst larger than the whole ring still reach the cycles in order.
TEST_F(CapturePacerTest, AudioPastTheRingsEndAndABurstLargerThanItArriveInOrder) {
    std::vector<Arrival> arrivals;
    for (int i = 0; i < 1000; ++i) // ten seconds in arrivals of 10 ms and a few frames
        arrivals.push_back({i * 0.01, (441.0 + i % 7) / kRate});
    arrivals.push_back({10.5, 9.0}); // nine seconds at once, more than the ring
    runUntil(arrivals, 40.0);
    EXPECT_EQ(run.left.size(), run.frameNumber / kBuffer * kBuffer);
    expectRampInOrder();
}

// The sound server's loop thread appends and pumps for as long as a recording lasts: once the
// ring is made, that allocates nothing.
TEST_F(CapturePacerTest, AppendingAndPumpingAllocateNothing) {
    if (!alloc_count::available())
        GTEST_SKIP() << "the sanitizer's runtime owns operator new";
    std::vector<float> chunk(443 * kChannels, 0.25f);
    double sum = 0.0;
    auto cycle = [&](const float* samples, UInt32 frames) {
        sum += samples[0] + samples[frames * kChannels - 1];
        return true;
    };
    alloc_count::begin();
    UInt64 now = 0;
    for (int i = 0; i < 3000; ++i, now += 10045) { // thirty seconds, past the ring's end
        pacer.append(chunk.data(), chunk.size(), now);
        pacer.pump(now, cycle);
    }
    pacer.drain(now, cycle);
    const auto allocations = alloc_count::end();
    EXPECT_EQ(allocations, 0u);
    EXPECT_GT(sum, 0.0);
    EXPECT_GT(pacer.deliveredFrames(), UInt64(29.0 * kRate));
}

} // namespace
