// The recording graph: converter -> mixer -> equalizer -> metering mixer -> generic output,
// built in the order the audio input engine builds it and pulled 128 frames at a time.

#include "Signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace TestSignals;

namespace {

constexpr UInt32 kSlice = 128;

// What the converter's render callback feeds: a sine per channel in the slot's format.
struct Feed {
    explicit Feed(const AudioStreamBasicDescription& f) : format(f) {}
    AudioStreamBasicDescription format;
    double frequency = 1000.0;
    double leftAmplitude = 0.5;
    double rightAmplitude = 0.5;
    double phase = 0.0;
    UInt32 calls = 0;
    UInt64 framesAsked = 0;
    std::vector<UInt32> bytesOffered; // the byte size of each callback's buffer
    AudioUnit converter = nullptr;
    AUGraph graph = nullptr;
    UInt32 switchToMonoAtCall = 0; // 0: never

    static OSStatus Proc(void* refCon, AudioUnitRenderActionFlags*, const AudioTimeStamp*, UInt32,
                         UInt32 frames, AudioBufferList* data) {
        auto* feed = static_cast<Feed*>(refCon);
        ++feed->calls;
        feed->framesAsked += frames;
        feed->bytesOffered.push_back(data->mBuffers[0].mDataByteSize);
        const UInt32 channels = feed->format.mChannelsPerFrame;
        auto* out = static_cast<float*>(data->mBuffers[0].mData);
        const double step = 2.0 * M_PI * feed->frequency / feed->format.mSampleRate;
        for (UInt32 i = 0; i < frames; ++i) {
            const double s = std::sin(feed->phase);
            out[i * channels] = float(feed->leftAmplitude * s);
            if (channels == 2)
                out[i * channels + 1] = float(feed->rightAmplitude * s);
            feed->phase = std::fmod(feed->phase + step, 2.0 * M_PI);
        }
        data->mBuffers[0].mDataByteSize = frames * feed->format.mBytesPerFrame;
        if (feed->calls == feed->switchToMonoAtCall) {
            // As a device's format change is applied: from inside the converter's callback.
            feed->format = Float(feed->format.mSampleRate, 1);
            AudioUnitSetProperty(feed->converter, kAudioUnitProperty_StreamFormat,
                                 kAudioUnitScope_Input, 0, &feed->format, sizeof feed->format);
            AUGraphUpdate(feed->graph, nullptr);
        }
        return noErr;
    }
};

class InputGraph {
public:
    InputGraph(Feed& feed, const AudioStreamBasicDescription& graphFormat) : mFormat(graphFormat) {
        feed.graph = nullptr;
        EXPECT_EQ(NewAUGraph(&graph), noErr);
        EXPECT_EQ(AUGraphOpen(graph), noErr);
        EXPECT_EQ(AUGraphInitialize(graph), noErr);
        const AudioComponentDescription convDesc{kAudioUnitType_FormatConverter,
                                                 kAudioUnitSubType_AUConverter,
                                                 kAudioUnitManufacturer_Apple, 0, 0};
        const AudioComponentDescription mixDesc{kAudioUnitType_Mixer, kAudioUnitSubType_StereoMixer,
                                                kAudioUnitManufacturer_Apple, 0, 0};
        const AudioComponentDescription eqDesc{kAudioUnitType_Effect, kAudioUnitSubType_GraphicEQ,
                                               kAudioUnitManufacturer_Apple, 0, 0};
        const AudioComponentDescription outDesc{kAudioUnitType_Output,
                                                kAudioUnitSubType_GenericOutput,
                                                kAudioUnitManufacturer_Apple, 0, 0};
        AUNode convNode, mixNode, meterNode, eqNode, outNode;
        EXPECT_EQ(AUGraphAddNode(graph, &convDesc, &convNode), noErr);
        EXPECT_EQ(AUGraphAddNode(graph, &mixDesc, &mixNode), noErr);
        EXPECT_EQ(AUGraphAddNode(graph, &mixDesc, &meterNode), noErr);
        EXPECT_EQ(AUGraphAddNode(graph, &eqDesc, &eqNode), noErr);
        EXPECT_EQ(AUGraphAddNode(graph, &outDesc, &outNode), noErr);
        AUGraphNodeInfo(graph, convNode, nullptr, &converter);
        AUGraphNodeInfo(graph, mixNode, nullptr, &mixer);
        AUGraphNodeInfo(graph, meterNode, nullptr, &meter);
        AUGraphNodeInfo(graph, eqNode, nullptr, &equalizer);
        AUGraphNodeInfo(graph, outNode, nullptr, &output);
        const UInt32 on = 1, maxFrames = 2048;
        EXPECT_EQ(AudioUnitSetProperty(meter, kAudioUnitProperty_MeteringMode,
                                       kAudioUnitScope_Global, 0, &on, sizeof on),
                  noErr);
        for (AudioUnit unit : {equalizer, mixer, meter, converter, output})
            EXPECT_EQ(AudioUnitSetProperty(unit, kAudioUnitProperty_MaximumFramesPerSlice,
                                           kAudioUnitScope_Output, 0, &maxFrames, sizeof maxFrames),
                      noErr);
        EXPECT_EQ(AudioUnitSetProperty(converter, kAudioUnitProperty_StreamFormat,
                                       kAudioUnitScope_Input, 0, &feed.format, sizeof feed.format),
                  noErr);
        for (AudioUnitScope scope : {kAudioUnitScope_Input, kAudioUnitScope_Output})
            EXPECT_EQ(AudioUnitSetProperty(output, kAudioUnitProperty_StreamFormat, scope, 0,
                                           &mFormat, sizeof mFormat),
                      noErr);
        EXPECT_EQ(AUGraphUpdate(graph, nullptr), noErr);
        const AURenderCallbackStruct callback{Feed::Proc, &feed};
        EXPECT_EQ(AudioUnitSetProperty(converter, kAudioUnitProperty_SetRenderCallback,
                                       kAudioUnitScope_Input, 0, &callback, sizeof callback),
                  noErr);
        EXPECT_EQ(AUGraphConnectNodeInput(graph, convNode, 0, mixNode, 0), noErr);
        EXPECT_EQ(AUGraphConnectNodeInput(graph, mixNode, 0, eqNode, 0), noErr);
        EXPECT_EQ(AUGraphConnectNodeInput(graph, eqNode, 0, meterNode, 0), noErr);
        EXPECT_EQ(AUGraphConnectNodeInput(graph, meterNode, 0, outNode, 0), noErr);
        EXPECT_EQ(AUGraphUpdate(graph, nullptr), noErr);
        EXPECT_EQ(AUGraphStart(graph), noErr);
        feed.converter = converter;
        feed.graph = graph;
        mTime.mFlags = kAudioTimeStampSampleTimeValid;
    }
    ~InputGraph() { DisposeAUGraph(graph); }

    // Renders `frames` frames, kSlice at a time, and returns them interleaved.
    std::vector<float> render(UInt32 frames) {
        std::vector<float> all;
        std::vector<float> slice(kSlice * mFormat.mChannelsPerFrame);
        for (UInt32 done = 0; done < frames; done += kSlice) {
            AudioBufferList list{
                1, {{mFormat.mChannelsPerFrame, UInt32(slice.size() * 4), slice.data()}}};
            AudioUnitRenderActionFlags flags = 0;
            lastStatus = AudioUnitRender(output, &flags, &mTime, 0, kSlice, &list);
            if (lastStatus != noErr)
                break;
            EXPECT_EQ(list.mBuffers[0].mDataByteSize, kSlice * mFormat.mBytesPerFrame);
            mTime.mSampleTime += kSlice;
            all.insert(all.end(), slice.begin(), slice.end());
        }
        return all;
    }

    Float32 meterDecibels(UInt32 channel) {
        Float32 value = 0;
        EXPECT_EQ(AudioUnitGetParameter(meter, 3000 + channel, kAudioUnitScope_Output, 0, &value),
                  noErr);
        return value;
    }

    AUGraph graph = nullptr;
    AudioUnit converter = nullptr, mixer = nullptr, meter = nullptr, equalizer = nullptr,
              output = nullptr;
    OSStatus lastStatus = noErr;

private:
    AudioStreamBasicDescription mFormat;
    AudioTimeStamp mTime{};
};

struct LevelCase {
    const char* name;
    double left, right;                 // input sine amplitudes
    Float32 busVolume;                  // first mixer, input 0
    Float32 masterVolume;               // first mixer, output
    double expectLeftDb, expectRightDb; // averaged power of the output
};

class GraphLevels : public ::testing::TestWithParam<LevelCase> {};

TEST_P(GraphLevels, OutputAndMetersFollowTheVolumes) {
    const LevelCase& c = GetParam();
    Feed feed(Float(44100, 2));
    feed.leftAmplitude = c.left;
    feed.rightAmplitude = c.right;
    InputGraph g(feed, Float(44100, 2));
    ASSERT_EQ(AudioUnitSetParameter(g.mixer, 0, kAudioUnitScope_Input, 0, c.busVolume, 0), noErr);
    ASSERT_EQ(AudioUnitSetParameter(g.mixer, 0, kAudioUnitScope_Output, 0, c.masterVolume, 0),
              noErr);
    const std::vector<float> out = g.render(44100);
    ASSERT_EQ(g.lastStatus, noErr);
    ASSERT_EQ(out.size(), std::size_t(44160) * 2); // 345 slices
    const double gain = c.busVolume * c.masterVolume;
    EXPECT_NEAR(Rms(out, 2, 0, 4410), c.left * gain / std::sqrt(2.0), 1e-3);
    EXPECT_NEAR(Rms(out, 2, 1, 4410), c.right * gain / std::sqrt(2.0), 1e-3);
    EXPECT_NEAR(g.meterDecibels(0), c.expectLeftDb, 0.2);
    EXPECT_NEAR(g.meterDecibels(1), c.expectRightDb, 0.2);
}

INSTANTIATE_TEST_SUITE_P(
    Volumes, GraphLevels,
    ::testing::Values(LevelCase{"Unity", 0.5, 0.5, 1.0f, 1.0f, -9.03, -9.03},
                      LevelCase{"HalfBus", 0.5, 0.5, 0.5f, 1.0f, -15.05, -15.05},
                      LevelCase{"QuarterMaster", 0.5, 0.5, 1.0f, 0.25f, -21.07, -21.07},
                      LevelCase{"LeftLouder", 0.5, 0.1, 1.0f, 1.0f, -9.03, -23.01},
                      LevelCase{"Silence", 0.0, 0.0, 1.0f, 1.0f, -120.0, -120.0}),
    [](const auto& info) { return std::string(info.param.name); });

struct BandGain {
    UInt32 band;
    Float32 decibels;
};

struct ResponseCase {
    const char* name;
    std::vector<BandGain> bands;
    double probeHz;
    double expectDb;
};

class EqualizerResponse : public ::testing::TestWithParam<ResponseCase> {};

TEST_P(EqualizerResponse, GainAtTheProbeMatchesTheBands) {
    const ResponseCase& c = GetParam();
    Feed feed(Float(44100, 2));
    feed.frequency = c.probeHz;
    feed.leftAmplitude = feed.rightAmplitude = 0.25;
    InputGraph g(feed, Float(44100, 2));
    for (const BandGain& b : c.bands)
        ASSERT_EQ(
            AudioUnitSetParameter(g.equalizer, b.band, kAudioUnitScope_Global, 0, b.decibels, 0),
            noErr);
    const std::vector<float> out = g.render(44100);
    const double rms = Rms(out, 2, 0, 22050);
    EXPECT_NEAR(Decibels(rms / (0.25 / std::sqrt(2.0))), c.expectDb, 0.5);
}

INSTANTIATE_TEST_SUITE_P(
    Bands, EqualizerResponse,
    ::testing::Values(
        ResponseCase{"Flat", {}, 1000.0, 0.0}, ResponseCase{"Boost1k", {{17, 6.0f}}, 1000.0, 6.0},
        ResponseCase{"Cut1k", {{17, -6.0f}}, 1000.0, -6.0},
        ResponseCase{"Boost31Hz", {{2, 10.0f}}, 31.5, 10.0},
        ResponseCase{"Cut16k", {{29, -10.0f}}, 16000.0, -10.0},
        ResponseCase{"BoostLeavesFarBandsAlone", {{17, 6.0f}}, 4000.0, 0.0},
        ResponseCase{"SpreadBands630", {{5, 8}, {10, -8}, {15, 4}, {20, -4}, {25, 6}}, 630.0, 4.0},
        ResponseCase{"SpreadBands200", {{5, 8}, {10, -8}, {15, 4}, {20, -4}, {25, 6}}, 200.0, -8.0},
        ResponseCase{"SpreadBands63", {{5, 8}, {10, -8}, {15, 4}, {20, -4}, {25, 6}}, 63.0, 8.0},
        ResponseCase{"SpreadBands6k", {{5, 8}, {10, -8}, {15, 4}, {20, -4}, {25, 6}}, 6300.0, 6.0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Equalizer, BypassPassesTheInputUnchanged) {
    Feed feed(Float(44100, 2));
    InputGraph g(feed, Float(44100, 2));
    ASSERT_EQ(AudioUnitSetParameter(g.equalizer, 17, kAudioUnitScope_Global, 0, 12.0f, 0), noErr);
    const UInt32 bypass = 1;
    ASSERT_EQ(AudioUnitSetProperty(g.equalizer, kAudioUnitProperty_BypassEffect,
                                   kAudioUnitScope_Global, 0, &bypass, sizeof bypass),
              noErr);
    const std::vector<float> out = g.render(8192);
    EXPECT_NEAR(Rms(out, 2, 0, 1024), 0.5 / std::sqrt(2.0), 1e-4);
}

// With the equalizer off and one source at unity gain every unit passes its input on as it is:
// each frame comes out exactly as fed, none lost, repeated or out of order, and the meters
// still read it.
TEST(Equalizer, OffWithOneSourceEveryFrameComesOutAsFed) {
    Feed feed(Float(44100, 2));
    feed.leftAmplitude = 0.5;
    feed.rightAmplitude = 0.25;
    InputGraph g(feed, Float(44100, 2));
    const UInt32 bypass = 1;
    ASSERT_EQ(AudioUnitSetProperty(g.equalizer, kAudioUnitProperty_BypassEffect,
                                   kAudioUnitScope_Global, 0, &bypass, sizeof bypass),
              noErr);
    const std::vector<float> out = g.render(44160);
    ASSERT_EQ(g.lastStatus, noErr);
    // The same feed again, straight into a buffer.
    Feed expected(Float(44100, 2));
    expected.leftAmplitude = feed.leftAmplitude;
    expected.rightAmplitude = feed.rightAmplitude;
    std::vector<float> fed(out.size());
    AudioBufferList list{1, {{2, UInt32(fed.size() * 4), fed.data()}}};
    Feed::Proc(&expected, nullptr, nullptr, 0, UInt32(fed.size() / 2), &list);
    ASSERT_EQ(out.size(), fed.size());
    EXPECT_TRUE(out == fed);
    EXPECT_NEAR(g.meterDecibels(0), -9.03, 0.2);
    EXPECT_NEAR(g.meterDecibels(1), -15.05, 0.2);
}

TEST(Equalizer, BandsAboveHalfTheRateAreLeftOut) {
    // At 32 kHz the 16 kHz and 20 kHz bands cannot be represented: they must not disturb 1 kHz.
    Feed feed(Float(32000, 2));
    InputGraph g(feed, Float(32000, 2));
    for (UInt32 band : {29u, 30u})
        ASSERT_EQ(AudioUnitSetParameter(g.equalizer, band, kAudioUnitScope_Global, 0, 20.0f, 0),
                  noErr);
    const std::vector<float> out = g.render(32000);
    ASSERT_EQ(g.lastStatus, noErr);
    EXPECT_NEAR(Decibels(Rms(out, 2, 0, 16000) / (0.5 / std::sqrt(2.0))), 0.0, 0.3);
}

struct RateCase {
    const char* name;
    double slotRate;
    double graphRate;
};

class GraphRateConversion : public ::testing::TestWithParam<RateCase> {};

TEST_P(GraphRateConversion, OutputIsContinuousAndInputConsumedAtTheRatio) {
    const RateCase& c = GetParam();
    Feed feed(Float(c.slotRate, 2));
    InputGraph g(feed, Float(c.graphRate, 2));
    const UInt32 frames = 128 * 400;
    const std::vector<float> out = g.render(frames);
    ASSERT_EQ(g.lastStatus, noErr);
    // Input pulled follows the rate ratio; only the resampler's look-ahead is extra.
    const double expected = frames * c.slotRate / c.graphRate;
    EXPECT_NEAR(double(feed.framesAsked), expected, 1500.0);
    // A lost or repeated piece would show as a step far beyond the sine's steepest slope.
    const double maxStep = 2.0 * M_PI * 1000.0 / c.graphRate * 0.5 * 1.05;
    double largest = 0.0;
    for (std::size_t i = 2048; i + 1 < out.size() / 2; ++i)
        largest = std::max(largest, double(std::fabs(out[(i + 1) * 2] - out[i * 2])));
    EXPECT_LT(largest, maxStep);
    EXPECT_NEAR(Rms(out, 2, 0, 4096), 0.5 / std::sqrt(2.0), 5e-3);
}

INSTANTIATE_TEST_SUITE_P(Rates, GraphRateConversion,
                         ::testing::Values(RateCase{"Up44to48", 44100, 48000},
                                           RateCase{"Down48to44", 48000, 44100},
                                           RateCase{"Up32to48", 32000, 48000}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Graph, SameRateConverterAsksForExactlyTheSlice) {
    Feed feed(Float(44100, 2));
    InputGraph g(feed, Float(44100, 2));
    g.render(128 * 10);
    EXPECT_EQ(feed.calls, 10u);
    EXPECT_EQ(feed.framesAsked, 1280u);
    EXPECT_EQ(feed.bytesOffered.front(), 1024u);
}

TEST(Graph, FormatChangeFromInsideTheCallbackTakesEffectAtTheNextRender) {
    Feed feed(Float(44100, 2));
    feed.switchToMonoAtCall = 3;
    InputGraph g(feed, Float(44100, 2));
    const std::vector<float> out = g.render(128 * 6);
    ASSERT_EQ(g.lastStatus, noErr);
    ASSERT_EQ(feed.bytesOffered.size(), 6u);
    EXPECT_EQ(feed.bytesOffered[2], 1024u); // the render that made the change kept stereo
    EXPECT_EQ(feed.bytesOffered[3], 512u);  // the next one reads mono
    // The mono input reaches both output channels.
    const std::size_t last = out.size() / 2 - 1;
    EXPECT_FLOAT_EQ(out[last * 2], out[last * 2 + 1]);
    EXPECT_GT(Rms(out, 2, 1, 128 * 4), 0.3);
}

TEST(Graph, RenderBeyondTheMaximumSliceFails) {
    Feed feed(Float(44100, 2));
    InputGraph g(feed, Float(44100, 2));
    std::vector<float> big(4096 * 2);
    AudioBufferList list{1, {{2, UInt32(big.size() * 4), big.data()}}};
    AudioTimeStamp time{};
    EXPECT_EQ(AudioUnitRender(g.output, nullptr, &time, 0, 4096, &list),
              kAudioUnitErr_TooManyFramesToProcess);
}

TEST(Graph, ConflictingCallerFormatsOnOneConnectionFailTheUpdate) {
    AUGraph graph;
    ASSERT_EQ(NewAUGraph(&graph), noErr);
    const AudioComponentDescription mixDesc{kAudioUnitType_Mixer, kAudioUnitSubType_StereoMixer,
                                            kAudioUnitManufacturer_Apple, 0, 0};
    AUNode a, b;
    AUGraphAddNode(graph, &mixDesc, &a);
    AUGraphAddNode(graph, &mixDesc, &b);
    ASSERT_EQ(AUGraphOpen(graph), noErr);
    AudioUnit ua, ub;
    AUGraphNodeInfo(graph, a, nullptr, &ua);
    AUGraphNodeInfo(graph, b, nullptr, &ub);
    const auto f44 = Float(44100, 2), f48 = Float(48000, 2);
    AudioUnitSetProperty(ua, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, 0, &f44,
                         sizeof f44);
    AudioUnitSetProperty(ub, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input, 0, &f48,
                         sizeof f48);
    ASSERT_EQ(AUGraphConnectNodeInput(graph, a, 0, b, 0), noErr);
    EXPECT_EQ(AUGraphInitialize(graph), kAudioUnitErr_FormatNotSupported);
    DisposeAUGraph(graph);
}

TEST(Graph, UnitsRefuseToRenderBeforeInitialization) {
    const AudioComponentDescription d{kAudioUnitType_FormatConverter, kAudioUnitSubType_AUConverter,
                                      kAudioUnitManufacturer_Apple, 0, 0};
    AudioUnit unit = nullptr;
    ASSERT_EQ(AudioComponentInstanceNew(AudioComponentFindNext(nullptr, &d), &unit), noErr);
    std::vector<float> buffer(256);
    AudioBufferList list{1, {{2, 1024, buffer.data()}}};
    AudioTimeStamp time{};
    EXPECT_EQ(AudioUnitRender(unit, nullptr, &time, 0, 128, &list), kAudioUnitErr_Uninitialized);
    AudioComponentInstanceDispose(unit);
}

} // namespace

namespace {

// The encoder's graph: converter -> mixer -> generic output, with only the converter's input
// and the output's output formats set; a mono input is spread over both channels.
TEST(EncoderGraph, PassesTheQueueFormatThroughWithoutResampling) {
    Feed feed(Float(48000, 1));
    feed.leftAmplitude = 0.5;
    AUGraph graph = nullptr;
    ASSERT_EQ(NewAUGraph(&graph), noErr);
    const AudioComponentDescription descs[3] = {
        {kAudioUnitType_Mixer, kAudioUnitSubType_StereoMixer, kAudioUnitManufacturer_Apple, 0, 0},
        {kAudioUnitType_FormatConverter, kAudioUnitSubType_AUConverter,
         kAudioUnitManufacturer_Apple, 0, 0},
        {kAudioUnitType_Output, kAudioUnitSubType_GenericOutput, kAudioUnitManufacturer_Apple, 0,
         0}};
    AUNode nodes[3];
    AudioUnit units[3];
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(AUGraphAddNode(graph, &descs[i], &nodes[i]), noErr);
    ASSERT_EQ(AUGraphOpen(graph), noErr);
    for (int i = 0; i < 3; ++i)
        AUGraphNodeInfo(graph, nodes[i], nullptr, &units[i]);
    AudioUnit mixer = units[0], converter = units[1], output = units[2];
    ASSERT_EQ(AudioUnitSetProperty(converter, kAudioUnitProperty_StreamFormat,
                                   kAudioUnitScope_Input, 0, &feed.format, sizeof feed.format),
              noErr);
    const AURenderCallbackStruct callback{Feed::Proc, &feed};
    ASSERT_EQ(AudioUnitSetProperty(converter, kAudioUnitProperty_SetRenderCallback,
                                   kAudioUnitScope_Input, 0, &callback, sizeof callback),
              noErr);
    const auto stereo = Float(48000, 2);
    ASSERT_EQ(AudioUnitSetProperty(output, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output,
                                   0, &stereo, sizeof stereo),
              noErr);
    ASSERT_EQ(AUGraphConnectNodeInput(graph, nodes[1], 0, nodes[0], 0), noErr);
    ASSERT_EQ(AUGraphConnectNodeInput(graph, nodes[0], 0, nodes[2], 0), noErr);
    const UInt32 maxFrames = 8192;
    for (AudioUnit unit : {converter, mixer, output})
        AudioUnitSetProperty(unit, kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Output,
                             0, &maxFrames, sizeof maxFrames);
    ASSERT_EQ(AUGraphInitialize(graph), noErr);
    ASSERT_EQ(AUGraphStart(graph), noErr);
    const SInt32 map[2] = {0, 0};
    ASSERT_EQ(AudioUnitSetProperty(converter, kAudioOutputUnitProperty_ChannelMap,
                                   kAudioUnitScope_Output, 0, map, sizeof map),
              noErr);
    std::vector<float> chunk(1024 * 2);
    AudioTimeStamp time{};
    for (int pass = 0; pass < 4; ++pass) {
        AudioBufferList list{1, {{2, UInt32(chunk.size() * 4), chunk.data()}}};
        ASSERT_EQ(AudioUnitRender(output, nullptr, &time, 0, 1024, &list), noErr);
        time.mSampleTime += 1024;
    }
    EXPECT_EQ(feed.framesAsked, 4096u); // one frame in for each frame out
    EXPECT_EQ(chunk[100], chunk[101]);
    EXPECT_NEAR(Rms(chunk, 2, 1), 0.5 / std::sqrt(2.0), 1e-3);
    DisposeAUGraph(graph);
}

} // namespace
