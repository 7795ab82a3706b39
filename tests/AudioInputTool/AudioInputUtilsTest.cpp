// The application's build of the device utilities on the fake hardware.

#include "AudioInputTool/AudioInputUtils.h"
#include "FakeMachine.h"

#include "AudioToolbox/AUComponent.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace {

using fake_machine::Install;

class DeviceUtilsTest : public ::testing::Test {
protected:
    void SetUp() override { Install(); }

    AudioDeviceID device(const std::string& uid) {
        AudioDeviceID id = 0;
        EXPECT_EQ(AI_GetDeviceWithUID(uid, &id), noErr) << uid;
        return id;
    }
};

// ---- look-ups and lists ----

TEST_F(DeviceUtilsTest, InputListHoldsDevicesWithInputStreamsOnly) {
    std::vector<std::string> names{"stale"}, uids;
    UInt32 count = 99;
    ASSERT_EQ(AI_GetListOfInputDevices(&names, &uids, &count), noErr);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(names, (std::vector<std::string>{"Built-in Microphone", "Four Channel Interface",
                                               "Line Input"}));
    EXPECT_EQ(uids, (std::vector<std::string>{"BuiltInMicrophone", "Interface", "NoVolume"}));
}

TEST_F(DeviceUtilsTest, OutputListHoldsDevicesWithOutputStreamsOnly) {
    std::vector<std::string> names, uids;
    UInt32 count = 0;
    ASSERT_EQ(AI_GetListOfOutputDevices(&names, &uids, &count), noErr);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(names, (std::vector<std::string>{"USB Speakers", "Four Channel Interface"}));
    EXPECT_EQ(uids, (std::vector<std::string>{"USBOutput", "Interface"}));
}

TEST_F(DeviceUtilsTest, LooksUpDevicesByUIDAndNamesThem) {
    AudioDeviceID id = 0;
    ASSERT_EQ(AI_GetDeviceWithUID("Interface", &id), noErr);
    std::string name;
    ASSERT_EQ(AI_GetDeviceName(id, &name), noErr);
    EXPECT_EQ(name, "Four Channel Interface");

    id = 77;
    EXPECT_NE(AI_GetDeviceWithUID("Default Device", &id), noErr);
    EXPECT_EQ(id, kAudioDeviceUnknown);
    EXPECT_NE(AI_GetDeviceName(0xBAD, &name), noErr);
}

TEST_F(DeviceUtilsTest, DefaultDevicesAreTheFirstOfEachSide) {
    AudioDeviceID input = 0, output = 0;
    ASSERT_EQ(AI_GetDefaultDevice(&input), noErr);
    ASSERT_EQ(AI_GetDefaultOutputDevice(&output), noErr);
    EXPECT_EQ(input, device("BuiltInMicrophone"));
    EXPECT_EQ(output, device("USBOutput"));
}

struct ChannelCase {
    const char* uid;
    UInt32 channels;
    bool hasInput;
    bool hasOutput;
    bool stereo;
};

class ChannelTest : public DeviceUtilsTest, public ::testing::WithParamInterface<ChannelCase> {};

TEST_P(ChannelTest, ChannelsDirectionsAndStereo) {
    const auto& c = GetParam();
    const AudioDeviceID id = device(c.uid);
    UInt32 channels = 0;
    EXPECT_EQ(AI_GetNumChannels(id, &channels) == noErr ? channels : 0u, c.channels);
    EXPECT_EQ(AI_HasInputStream(id), c.hasInput);
    EXPECT_EQ(AI_HasOutputStream(id), c.hasOutput);
    EXPECT_EQ(AI_SupportsStereo(id), c.stereo);
}

INSTANTIATE_TEST_SUITE_P(Devices, ChannelTest,
                         ::testing::Values(ChannelCase{"BuiltInMicrophone", 1, true, false, false},
                                           ChannelCase{"USBOutput", 0, false, true, false},
                                           ChannelCase{"Interface", 4, true, true, true}),
                         [](const auto& info) { return std::string(info.param.uid); });

OSStatus NoIO(AudioDeviceID, const AudioTimeStamp*, const AudioBufferList*, const AudioTimeStamp*,
              AudioBufferList*, const AudioTimeStamp*, void*) {
    return noErr;
}

TEST_F(DeviceUtilsTest, StreamsEnableTurnsTheInputStreamOnForTheProcedure) {
    for (const char* uid : {"BuiltInMicrophone", "Interface"}) {
        const AudioDeviceID id = device(uid);
        ASSERT_EQ(AudioDeviceAddIOProc(id, NoIO, nullptr), noErr);
        AudioHardwareIOProcStreamUsage usage{reinterpret_cast<void*>(NoIO), 1, {0}};
        ASSERT_EQ(AudioDeviceSetProperty(id, nullptr, 0, true,
                                         kAudioDevicePropertyIOProcStreamUsage, sizeof(usage),
                                         &usage),
                  noErr);
        ASSERT_EQ(AI_StreamsEnable(id, NoIO), noErr) << uid;
        usage.mStreamIsOn[0] = 0;
        UInt32 size = sizeof(usage);
        ASSERT_EQ(AudioDeviceGetProperty(id, 0, true, kAudioDevicePropertyIOProcStreamUsage, &size,
                                         &usage),
                  noErr);
        EXPECT_EQ(usage.mStreamIsOn[0], 1u) << uid;
        AudioDeviceRemoveIOProc(id, NoIO);
    }
    EXPECT_NE(AI_StreamsEnable(device("BuiltInMicrophone"), NoIO), noErr)
        << "a procedure that is not added has no stream usage";
}

TEST_F(DeviceUtilsTest, DataSourcesOfADeviceWithNames) {
    std::vector<std::string> names;
    std::vector<UInt32> ids;
    UInt32 count = 0;
    ASSERT_EQ(AI_GetListOfDataSources("BuiltInMicrophone", true, &names, &ids, &count), noErr);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(names, (std::vector<std::string>{"Internal microphone", "Line In"}));
    EXPECT_EQ(ids, (std::vector<UInt32>{FourCharCodeOf("imic"), FourCharCodeOf("line")}));
}

TEST_F(DeviceUtilsTest, DataSourcesFailForADeviceWithoutThemOrAnUnknownUID) {
    for (const char* uid : {"Interface", "Missing"}) {
        std::vector<std::string> names{"stale"};
        std::vector<UInt32> ids{7};
        UInt32 count = 9;
        EXPECT_NE(AI_GetListOfDataSources(uid, true, &names, &ids, &count), noErr) << uid;
        EXPECT_TRUE(names.empty());
        EXPECT_TRUE(ids.empty());
        EXPECT_EQ(count, 0u);
    }
}

// ---- sample rates ----

struct RateCase {
    const char* name;
    std::vector<double> ends;
    double requested;
    double chosen;
};

class ClosestRateTest : public ::testing::TestWithParam<RateCase> {};

TEST_P(ClosestRateTest, TakesTheFirstThenANearerOneNotBelow) {
    const auto& c = GetParam();
    CoreAudio::FakeHardware hardware;
    hardware.devices = {fake_machine::WithRates("rates", c.ends)};
    CoreAudio::FakeHALInstall(hardware);
    AudioDeviceID id = 0;
    ASSERT_EQ(AI_GetDeviceWithUID("rates", &id), noErr);
    Float64 rate = c.requested;
    ASSERT_EQ(AI_GetClosestSampleRate(id, &rate), noErr);
    EXPECT_EQ(rate, c.chosen);
}

INSTANTIATE_TEST_SUITE_P(
    Ranges, ClosestRateTest,
    ::testing::Values(RateCase{"NearerAboveReplacesFirst", {32000, 96000, 48000}, 44100, 48000},
                      RateCase{"SingleRangeBelowIsKept", {32000}, 44100, 32000},
                      RateCase{"ExactMatch", {32000, 96000, 48000}, 48000, 48000},
                      RateCase{"AllBelowKeepsFirst", {32000, 48000}, 96000, 32000},
                      RateCase{"NoRanges", {}, 44100, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- gain ----

struct GainCase {
    const char* name;
    Float32 scalar;
    Float32 decibels;
};

class GainTest : public DeviceUtilsTest, public ::testing::WithParamInterface<GainCase> {};

TEST_P(GainTest, GainMapsLinearlyOntoTheDecibelRange) {
    const auto& c = GetParam();
    const AudioDeviceID mic = device("BuiltInMicrophone");
    ASSERT_TRUE(AI_SupportsGain(mic));
    ASSERT_EQ(AI_SetGain(mic, c.scalar), noErr);
    for (UInt32 channel : {0u, 1u}) {
        Float32 decibels = 99.0f;
        UInt32 size = sizeof(decibels);
        ASSERT_EQ(AudioDeviceGetProperty(mic, channel, true, kAudioDevicePropertyVolumeDecibels,
                                         &size, &decibels),
                  noErr);
        EXPECT_FLOAT_EQ(decibels, c.decibels) << "channel " << channel;
    }
    Float32 gain = -1.0f;
    ASSERT_EQ(AI_GetGain(mic, &gain), noErr);
    EXPECT_FLOAT_EQ(gain, c.scalar);
}

INSTANTIATE_TEST_SUITE_P(Scalars, GainTest,
                         ::testing::Values(GainCase{"Half", 0.5f, -20.0f},
                                           GainCase{"Quarter", 0.25f, -30.0f},
                                           GainCase{"Zero", 0.0f, -40.0f},
                                           GainCase{"Full", 1.0f, 0.0f}),
                         [](const auto& info) { return std::string(info.param.name); });

// A level of the mixer's scale as the scalar that AI_SetGain spreads over the range: half the
// level is the normal volume (0 dB), the whole level the top; below half, the mixer's percent is
// twice the level and its decibels 60 log10 of that fraction.
struct LevelCase {
    const char* name;
    AudioValueRange range;
    Float32 level;
    Float64 decibels; // what AI_SetGain then writes
};

class LevelTest : public ::testing::TestWithParam<LevelCase> {};

TEST_P(LevelTest, LevelLandsOnTheMixersScale) {
    const auto& c = GetParam();
    const Float32 scalar = AI_GainOfLevel(c.range, c.level);
    EXPECT_NEAR(c.range.mMinimum + scalar * (c.range.mMaximum - c.range.mMinimum), c.decibels,
                1e-3);
}

INSTANTIATE_TEST_SUITE_P(
    Levels, LevelTest,
    ::testing::Values(LevelCase{"NormalOfAServerRange", {-60.0, 11.0}, 0.5f, 0.0},
                      LevelCase{"TopOfAServerRange", {-60.0, 11.0}, 1.0f, 11.0},
                      LevelCase{"HalfPercent", {-60.0, 11.0}, 0.25f, -18.0618},
                      LevelCase{"AboveNormal",
                                {-60.0, 11.0},
                                0.75f,
                                60.0 * std::log10(1.0 + (std::pow(10.0, 11.0 / 60.0) - 1.0) / 2.0)},
                      LevelCase{"BottomIsTheRangesFloor", {-60.0, 11.0}, 0.0f, -60.0},
                      LevelCase{"BelowTheFloorIsTheFloor", {-60.0, 11.0}, 0.05f, -60.0},
                      LevelCase{"NormalIsTheTopOfARangeEndingAtIt", {-40.0, 0.0}, 0.5f, 0.0},
                      LevelCase{"AboveAllIsTheTop", {-40.0, 0.0}, 2.0f, 0.0},
                      LevelCase{"RangeBelowNormal", {-40.0, -10.0}, 0.5f, -10.0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DeviceUtilsTest, LevelOfADeviceUsesItsRange) {
    Float32 gain = -1.0f;
    ASSERT_EQ(AI_GetGainOfLevel(device("BuiltInMicrophone"), 0.5f, &gain), noErr);
    EXPECT_FLOAT_EQ(gain, 1.0f) << "the microphone's range ends at its normal volume";
}

TEST_F(DeviceUtilsTest, EmptyDecibelRangeGivesFullGainNotNaN) {
    Float32 gain = -1.0f;
    ASSERT_EQ(AI_GetGain(device("Interface"), &gain), noErr);
    EXPECT_EQ(gain, 1.0f);
}

TEST_F(DeviceUtilsTest, DeviceWithoutVolumeHasNoGain) {
    const AudioDeviceID id = device("NoVolume");
    EXPECT_FALSE(AI_SupportsGain(id));
    Float32 gain = 0.75f;
    EXPECT_NE(AI_GetGain(id, &gain), noErr);
    EXPECT_EQ(gain, 0.75f) << "left alone";
    EXPECT_EQ(AI_SetGain(id, 0.5f), noErr) << "nothing to set is no failure";
}

// ---- buffer lists ----

class BufferListTest : public ::testing::TestWithParam<UInt32> {};

TEST_P(BufferListTest, HoldsEveryBufferOfTheRealLayout) {
    const UInt32 n = GetParam();
    EXPECT_EQ(AI_CalculateByteSize(n),
              std::max(sizeof(AudioBufferList),
                       offsetof(AudioBufferList, mBuffers) + n * sizeof(AudioBuffer)));
    AudioBufferList* list = AI_CreateBufferList(n);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(list) % 4096, 0u) << "page-aligned";
    EXPECT_EQ(list->mNumberBuffers, n);
    for (UInt32 i = 0; i < n; ++i) { // the sanitizer build catches a short allocation here
        EXPECT_EQ(list->mBuffers[i].mData, nullptr);
        list->mBuffers[i] = {2, 131072, list};
    }
    std::free(list);
}

INSTANTIATE_TEST_SUITE_P(Counts, BufferListTest, ::testing::Values(1u, 2u, 10u));

TEST(BufferListSize, OneBufferIsOneWholeList) {
    EXPECT_EQ(AI_CalculateByteSize(1), sizeof(AudioBufferList));
}

// ---- samples ----

TEST(SampleTest, DeinterleavesWholeStereoFrames) {
    const float frames[4] = {0.5f, -0.25f, 1.0f, 0.0f};
    float left[2] = {9, 9}, right[2] = {9, 9};
    ASSERT_EQ(AI_DeinterleaveFloat(frames, 16, left, right), noErr);
    EXPECT_EQ(left[0], 0.5f);
    EXPECT_EQ(left[1], 1.0f);
    EXPECT_EQ(right[0], -0.25f);
    EXPECT_EQ(right[1], 0.0f);
    ASSERT_EQ(AI_DeinterleaveFloatAndLamify(frames, 16, left, right), noErr);
    EXPECT_EQ(left[0], 16384.0f);
    EXPECT_EQ(right[0], -8192.0f);
}

TEST(SampleTest, PartialStereoFrameIsRefusedWithoutWriting) {
    const float frames[3] = {0.5f, -0.25f, 1.0f};
    float left[2] = {9, 9}, right[2] = {9, 9};
    EXPECT_EQ(AI_DeinterleaveFloat(frames, 12, left, right), 1);
    EXPECT_EQ(AI_DeinterleaveFloatAndLamify(frames, 12, left, right), 1);
    EXPECT_EQ(left[0], 9.0f);
    EXPECT_EQ(right[0], 9.0f);
}

TEST(SampleTest, LimitClampsInPlace) {
    float samples[3] = {1.5f, -2.0f, 0.25f};
    ASSERT_EQ(AI_LimitFloat(samples, sizeof(samples), 1.0f), noErr);
    EXPECT_EQ(samples[0], 1.0f);
    EXPECT_EQ(samples[1], -1.0f);
    EXPECT_EQ(samples[2], 0.25f);
    EXPECT_EQ(AI_LimitFloat(samples, 6, 1.0f), 1);
}

TEST(DiagnosticsTest, PrintsTheStreamDescription) {
    const AudioStreamBasicDescription format{44100.0, kAudioFormatLinearPCM, 9, 8, 1, 8, 2, 32, 0};
    ::testing::internal::CaptureStdout();
    AI_PrintStreamDesc(&format);
    AI_PrintStreamDesc(nullptr);
    const std::string printed = ::testing::internal::GetCapturedStdout();
    const std::string line = "- - - - - - - - - - - - - - - - - - - -\n";
    EXPECT_EQ(printed, line +
                           "  Sample Rate:44100.000000\n  Format ID:lpcm\n  Format Flags:9\n"
                           "  Bytes per Packet:8\n  Frames per Packet:1\n  Bytes per Frame:8\n"
                           "  Channels per Frame:2\n  Bits per Channel:32\n" +
                           line + "Can't print a NULL desc!\n");
}

TEST(DiagnosticsTest, DumpsIndexAndSample) {
    const float floats[3] = {0.0f, 0.5f, -1.0f};
    const SInt16 ints[3] = {1, -2, 3};
    ::testing::internal::CaptureStdout();
    DumpBufferFloat32(floats, 1, 2);
    DumpBufferInt16(ints, 0, 2);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "1, 0.500000\n2, -1.000000\n0, 1\n1, -2\n");
}

// ---- audio units ----

AudioUnit OpenUnit(OSType type, OSType subtype) {
    const AudioComponentDescription description{type, subtype, kAudioUnitManufacturer_Apple, 0, 0};
    AudioComponent component = AudioComponentFindNext(nullptr, &description);
    AudioUnit unit = nullptr;
    if (component)
        AudioComponentInstanceNew(component, &unit);
    return unit;
}

TEST_F(DeviceUtilsTest, OpensTheDefaultOutputUnit) {
    AudioUnit unit = nullptr;
    ASSERT_EQ(GetDefaultAU(&unit), noErr);
    ASSERT_NE(unit, nullptr);
    AudioComponentInstanceDispose(unit);
}

TEST_F(DeviceUtilsTest, MixerBusCountAndMatchedFormats) {
    AudioUnit mixer = OpenUnit(kAudioUnitType_Mixer, kAudioUnitSubType_StereoMixer);
    AudioUnit converter = OpenUnit(kAudioUnitType_FormatConverter, kAudioUnitSubType_AUConverter);
    ASSERT_NE(mixer, nullptr);
    ASSERT_NE(converter, nullptr);
    ASSERT_EQ(SetMixerBusCount(mixer, 3), noErr);
    UInt32 count = 0, size = sizeof(count);
    ASSERT_EQ(AudioUnitGetProperty(mixer, kAudioUnitProperty_ElementCount, kAudioUnitScope_Input, 0,
                                   &count, &size),
              noErr);
    EXPECT_EQ(count, 3u);

    AudioStreamBasicDescription matched{};
    ASSERT_EQ(MatchAUFormats(&mixer, &matched, 0), noErr);
    AudioStreamBasicDescription input{};
    size = sizeof(input);
    ASSERT_EQ(AudioUnitGetProperty(mixer, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input, 0,
                                   &input, &size),
              noErr);
    EXPECT_EQ(input.mSampleRate, matched.mSampleRate);
    EXPECT_EQ(input.mChannelsPerFrame, matched.mChannelsPerFrame);
    AudioComponentInstanceDispose(mixer);
    AudioComponentInstanceDispose(converter);
}

TEST_F(DeviceUtilsTest, ParameterListOfTheEqualizer) {
    AudioUnit eq = OpenUnit(kAudioUnitType_Effect, kAudioUnitSubType_GraphicEQ);
    ASSERT_NE(eq, nullptr);
    const UInt32 expected = AudioUnitGetNumParameters(eq, kAudioUnitScope_Global);
    EXPECT_GE(expected, 31u);
    UInt32 count = 0;
    AudioUnitParameterID* ids = AudioUnitCreateParameterList(eq, kAudioUnitScope_Global, &count);
    ASSERT_NE(ids, nullptr);
    EXPECT_EQ(count, expected);
    EXPECT_EQ(ids[0], 0u);
    std::free(ids);
    EXPECT_EQ(AudioUnitCreateParameterList(eq, kAudioUnitScope_Input, &count), nullptr);
    EXPECT_EQ(count, 0u);
    AudioComponentInstanceDispose(eq);
}

} // namespace
