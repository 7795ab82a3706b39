// A render that needs no mixing or equalizing takes the source's frames straight from its ring:
// the frames and levels must be exactly the graph's, and anything the graph would change (a
// second source, the equalizer) must still go through the graph.

#include "EngineFixture.h"

#include <cmath>

namespace {

using namespace engine_test;

AudioStreamBasicDescription FloatMono(Float64 rate) {
    return {rate, kAudioFormatLinearPCM, kAudioFormatFlagsNativeFloatPacked, 4, 1, 4, 1, 32, 0};
}

struct Rendered {
    std::vector<float> samples;
    Float32 left = 0, right = 0;
    bool direct = false;
};

struct PathCase {
    const char* name;
    UInt32 slotChannels; // the format the slot delivers
    bool equalizer;
    bool secondSource;
    bool direct; // whether the render may skip the graph
};

class RenderPaths : public EngineFixture, public ::testing::WithParamInterface<PathCase> {
protected:
    // One second of a sine through the engine, straight when allowed or through the graph.
    Rendered render(bool allowDirect) {
        const PathCase& c = GetParam();
        CoreAudio::FakeDevice mic = SineInput("mic", 997.0, 0.5);
        mic.inputChannels = c.slotChannels;
        std::vector<CoreAudio::FakeDevice> devices{mic};
        if (c.secondSource)
            devices.push_back(SineInput("other", 440.0, 0.25));
        install(devices);
        Rendered out;
        SRAudioInput input;
        input.setDirectRendering(allowDirect);
        const auto format = c.slotChannels == 1 ? FloatMono(44100.0) : FloatStereo(44100.0);
        EXPECT_EQ(addDevice(input, "mic", format), 0);
        if (c.secondSource) {
            EXPECT_EQ(addDevice(input, "other"), 1);
        }
        auto collector = std::make_shared<Collector>();
        EXPECT_EQ(input.createGraph(FloatStereo(44100.0), c.equalizer), noErr);
        EXPECT_EQ(input.startAllInput(), noErr);
        EXPECT_EQ(input.startOutput(collector, nullptr), noErr);
        EXPECT_TRUE(runUntil(*collector, 44100, 44100.0));
        // Read while rendering, before the stop adds its silence.
        out.left = input.leftLevel();
        out.right = input.rightLevel();
        out.direct = input.rendersDirectly();
        EXPECT_EQ(input.stopOutput(), noErr);
        input.stopAllInput();
        out.samples = collector->samples();
        out.samples.resize(std::min<std::size_t>(out.samples.size(), 44100 * 2));
        return out;
    }
};

TEST_P(RenderPaths, GiveTheGraphsFramesAndLevels) {
    const Rendered direct = render(true);
    const Rendered graph = render(false);
    EXPECT_EQ(direct.direct, GetParam().direct);
    EXPECT_FALSE(graph.direct);
    ASSERT_EQ(direct.samples.size(), graph.samples.size());
    for (std::size_t i = 0; i < direct.samples.size(); ++i)
        ASSERT_EQ(direct.samples[i], graph.samples[i]) << "sample " << i;
    // The levels are read while more audio may arrive: they agree to the meter's precision.
    EXPECT_NEAR(direct.left, graph.left, 0.01);
    EXPECT_NEAR(direct.right, graph.right, 0.01);
    if (!GetParam().secondSource && !GetParam().equalizer) {
        EXPECT_NEAR(direct.left, 0.5 / std::sqrt(2.0), 0.01);
        EXPECT_NEAR(direct.right, 0.5 / std::sqrt(2.0), 0.01);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sources, RenderPaths,
    ::testing::Values(PathCase{"MonoSlot", 1, false, false, true},
                      PathCase{"StereoSlot", 2, false, false, true},
                      PathCase{"EqualizerOn", 1, true, false, false},
                      PathCase{"TwoSources", 1, false, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
