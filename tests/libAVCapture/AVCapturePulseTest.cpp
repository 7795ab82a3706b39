#include "CapturePulseFixture.h"

namespace {

using namespace capturetest;

TEST_F(CapturePulse, ToneIntoTheNullSinkArrivesAtItsFrequencyAndLevel) {
    const std::string sink = privateSink();
    ASSERT_FALSE(sink.empty());
    start({sink});
    playTone(sink, 440.0, 0.5, 3.0);
    ASSERT_TRUE(waitPastTheTones()) << "the end of the tone never came through";
    ASSERT_EQ(capture->Stop(), kLibNoErr);

    std::vector<float> l = left();
    // The loud part: from the first to the last sample above a tenth of full scale.
    std::size_t first = 0, last = 0;
    for (std::size_t i = 0; i < l.size(); ++i) {
        if (std::fabs(l[i]) > 0.1f) {
            first = first == 0 ? i : first;
            last = i;
        }
    }
    ASSERT_GT(last, first + std::size_t(2.5 * kRate)) << "less than 2.5 s of tone captured";
    first += 4410; // leave the edges
    last -= 4410;
    double energy = 0;
    long upCrossings = 0;
    for (std::size_t i = first; i < last; ++i) {
        energy += double(l[i]) * l[i];
        if (l[i - 1] < 0 && l[i] >= 0) {
            ++upCrossings;
        }
    }
    const double seconds = double(last - first) / kRate;
    const double level = std::sqrt(energy / double(last - first));
    std::printf("captured tone: %.2f Hz, RMS %.4f over %.2f s\n", upCrossings / seconds, level,
                seconds);
    EXPECT_NEAR(upCrossings / seconds, 440.0, 2.0);
    EXPECT_NEAR(level, 0.5 / std::sqrt(2.0), 0.02);
    expectContiguous();
}

TEST_F(CapturePulse, TwoOutputsAreMixed) {
    const std::string a = privateSink("_a"), b = privateSink("_b");
    ASSERT_FALSE(a.empty());
    ASSERT_FALSE(b.empty());
    start({a, b});
    playTones({{a, 440.0}, {b, 1000.0}}, 0.25, 3.0);
    ASSERT_TRUE(waitPastTheTones()) << "the end of the tones never came through";
    ASSERT_EQ(capture->Stop(), kLibNoErr);
    std::vector<float> l = left();
    ASSERT_GT(l.size(), std::size_t(2.5 * kRate));
    // A second from the middle of the capture, where both tones sound.
    const std::size_t first = l.size() / 2 - std::size_t(kRate / 2);
    const std::size_t last = first + std::size_t(kRate);
    EXPECT_NEAR(AmplitudeAt(l, first, last, 440.0), 0.25, 0.03);
    EXPECT_NEAR(AmplitudeAt(l, first, last, 1000.0), 0.25, 0.03);
    EXPECT_LT(AmplitudeAt(l, first, last, 700.0), 0.01);
}

TEST_F(CapturePulse, WithoutDevicesTheDefaultOutputIsTapped) {
    ASSERT_EQ(AVCapture::CreateWithAudioCallback(&capture, CaptureRecorder::Proc, &recorder,
                                                 &kFormat, nullptr, 0),
              kLibNoErr);
    ASSERT_EQ(capture->Resume(), kLibNoErr);
    EXPECT_TRUE(recorder.waitFor(2)); // the default sink runs, so blocks arrive
    ASSERT_EQ(capture->Stop(), kLibNoErr);
    expectContiguous();
}

class DefaultOutputLookup : public CapturePulse, public ::testing::WithParamInterface<const char*> {
protected:
    void TearDown() override {
        std::system("pactl set-default-sink sonarel_null");
        CapturePulse::TearDown();
    }
};

// The server names its default sink; without a rule of its own for event sounds that sink
// also plays the system's sounds, so it is tapped once.
TEST_P(DefaultOutputLookup, NamesTheServersDefaultSink) {
    AVCapture_SetOutputDeviceQuery(nullptr);
    ASSERT_TRUE(CoreAudio::HALUseBackend("pulse"));
    const std::string sink = GetParam();
    ASSERT_EQ(std::system(("pactl set-default-sink " + sink).c_str()), 0);
    const std::vector<std::string> expected{sink};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (DefaultDeviceUIDs() != expected && std::chrono::steady_clock::now() < deadline) {
        // Poll the default sink (bounded).
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(DefaultDeviceUIDs(), expected);
}

INSTANTIATE_TEST_SUITE_P(Sinks, DefaultOutputLookup,
                         ::testing::Values("sonarel_null2", "sonarel_null"));

} // namespace
