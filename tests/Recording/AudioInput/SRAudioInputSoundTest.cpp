// What the engine does to the sound: the levels it meters and the equalizer's bands.

#include "EngineFixture.h"

#include <cmath>

namespace {

using namespace engine_test;

double Rms(const std::vector<float>& s, std::size_t from, std::size_t to, int channel) {
    double sum = 0;
    for (std::size_t i = from; i < to; ++i)
        sum += double(s[2 * i + channel]) * s[2 * i + channel];
    return std::sqrt(sum / double(to - from));
}

// Runs a sine device through the engine for one second; the input is left running.
class SineThroughEngine : public EngineFixture {
protected:
    void play(double frequency, double amplitude, const std::function<void(SRAudioInput&)>& setUp) {
        install({SineInput("mic", frequency, amplitude)});
        ASSERT_EQ(addDevice(input, "mic"), 0);
        ASSERT_EQ(input.createGraph(FloatStereo(44100.0), true), noErr);
        setUp(input);
        ASSERT_EQ(input.startAllInput(), noErr);
        ASSERT_EQ(input.startOutput(collector, nullptr), noErr);
        ASSERT_TRUE(runUntil(*collector, 44100, 44100.0));
        ASSERT_EQ(input.stopOutput(), noErr);
        samples = collector->samples();
    }
    // The gain of the second half second against the input sine, in decibels.
    double gainDecibels(double amplitude) const {
        return 20.0 * std::log10(Rms(samples, 22050, 44100, 0) / (amplitude / std::sqrt(2.0)));
    }

    SRAudioInput input;
    std::shared_ptr<Collector> collector = std::make_shared<Collector>();
    std::vector<float> samples;
};

struct LevelCase {
    const char* name;
    double amplitude;
};

class EngineLevels : public SineThroughEngine, public ::testing::WithParamInterface<LevelCase> {};

TEST_P(EngineLevels, MatchTheSignalOnBothChannels) {
    const double amplitude = GetParam().amplitude;
    play(1000.0, amplitude, [](SRAudioInput&) {});
    EXPECT_NEAR(input.leftLevel(), amplitude / std::sqrt(2.0), 0.01);
    EXPECT_NEAR(input.rightLevel(), amplitude / std::sqrt(2.0), 0.01);
}

INSTANTIATE_TEST_SUITE_P(Signals, EngineLevels,
                         ::testing::Values(LevelCase{"Loud", 0.5}, LevelCase{"Quiet", 0.1},
                                           LevelCase{"Silence", 0.0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(EngineLevelScale, DecibelsBecomeAmplitudes) {
    EXPECT_FLOAT_EQ(AudioInput_DBToAmplitude(-120.0f), 0.0f);
    EXPECT_FLOAT_EQ(AudioInput_DBToAmplitude(0.0f), 0.999999f);
    SRAudioInput withoutGraph;
    EXPECT_EQ(withoutGraph.leftLevel(), 0.0f); // nothing to read
}

struct EqualizerCase {
    const char* name;
    double frequency;
    std::function<void(SRAudioInput&)> setUp;
    double lowDb, highDb; // expected gain at the frequency
};

class EngineEqualizer : public SineThroughEngine,
                        public ::testing::WithParamInterface<EqualizerCase> {};

TEST_P(EngineEqualizer, ChangesTheSpectrumAsItsBandsSay) {
    const EqualizerCase& c = GetParam();
    play(c.frequency, 0.1, c.setUp);
    const double gain = gainDecibels(0.1);
    EXPECT_GE(gain, c.lowDb);
    EXPECT_LE(gain, c.highDb);
}

std::vector<Float32> Sliders(std::size_t count, std::size_t raised) {
    std::vector<Float32> values(count, 0.0f);
    values[raised] = 12.0f;
    return values;
}

INSTANTIATE_TEST_SUITE_P(
    Bands, EngineEqualizer,
    ::testing::Values(
        EqualizerCase{"Flat", 1000, [](SRAudioInput& in) { in.adjustEQ(std::vector<Float32>(10)); },
                      -0.1, 0.1},
        EqualizerCase{"BandAt1kHzRaised", 1000, [](SRAudioInput& in) { in.setEQ(17, 12.0f); }, 11.0,
                      13.0},
        EqualizerCase{"BandAt1kHzLowered", 1000, [](SRAudioInput& in) { in.setEQ(17, -12.0f); },
                      -13.0, -11.0},
        EqualizerCase{"BandFarAwayRaised", 1000, [](SRAudioInput& in) { in.setEQ(7, 12.0f); }, -0.5,
                      0.5},
        EqualizerCase{"Bypassed", 1000,
                      [](SRAudioInput& in) {
                          in.setEQ(17, 12.0f);
                          in.turnEQOff();
                      },
                      -0.1, 0.1},
        EqualizerCase{"RangeOfBands", 1000,
                      [](SRAudioInput& in) {
                          in.setEQRange({16, 3}, -12.0f);
                      },
                      -40.0, -11.0},
        // Ten sliders: the last one covers bands 27 to 30 (10 kHz and up).
        EqualizerCase{"TenthSliderAtTheTop", 12500,
                      [](SRAudioInput& in) { in.adjustEQ(Sliders(10, 9)); }, 11.0, 30.0},
        EqualizerCase{"TenthSliderSparesTheMiddle", 1000,
                      [](SRAudioInput& in) { in.adjustEQ(Sliders(10, 9)); }, -0.5, 0.5},
        EqualizerCase{"FirstSliderAtTheBottom", 25,
                      [](SRAudioInput& in) { in.adjustEQ(Sliders(10, 0)); }, 11.0, 30.0},
        // With more values than bands the last one alone sets all of them.
        EqualizerCase{"ThirtyTwoValues", 1000,
                      [](SRAudioInput& in) { in.adjustEQ(Sliders(32, 31)); }, 11.0, 30.0},
        EqualizerCase{"NoValues", 1000, [](SRAudioInput& in) { in.adjustEQ({}); }, -0.1, 0.1}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
