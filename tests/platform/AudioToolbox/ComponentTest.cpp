// Finding the units by type, subtype and maker, and what their properties and parameters say.

#include "Signals.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace TestSignals;

namespace {

struct ComponentCase {
    const char* name;
    OSType type, subtype;
};

class ComponentLookup : public ::testing::TestWithParam<ComponentCase> {};

TEST_P(ComponentLookup, FindsAndOpensTheUnit) {
    const ComponentCase& c = GetParam();
    const AudioComponentDescription d{c.type, c.subtype, kAudioUnitManufacturer_Apple, 0, 0};
    AudioComponent component = AudioComponentFindNext(nullptr, &d);
    ASSERT_NE(component, nullptr);
    AudioComponentDescription found{};
    ASSERT_EQ(AudioComponentGetDescription(component, &found), noErr);
    EXPECT_EQ(found.componentSubType, c.subtype);
    EXPECT_EQ(AudioComponentFindNext(component, &d), nullptr);
    AudioUnit unit = nullptr;
    ASSERT_EQ(AudioComponentInstanceNew(component, &unit), noErr);
    UInt32 maxFrames = 0, size = sizeof maxFrames;
    EXPECT_EQ(AudioUnitGetProperty(unit, kAudioUnitProperty_MaximumFramesPerSlice,
                                   kAudioUnitScope_Global, 0, &maxFrames, &size),
              noErr);
    EXPECT_GT(maxFrames, 0u);
    AudioComponentInstanceDispose(unit);
}

INSTANTIATE_TEST_SUITE_P(
    Units, ComponentLookup,
    ::testing::Values(
        ComponentCase{"HALOutput", kAudioUnitType_Output, kAudioUnitSubType_HALOutput},
        ComponentCase{"DefaultOutput", kAudioUnitType_Output, kAudioUnitSubType_DefaultOutput},
        ComponentCase{"GenericOutput", kAudioUnitType_Output, kAudioUnitSubType_GenericOutput},
        ComponentCase{"Converter", kAudioUnitType_FormatConverter, kAudioUnitSubType_AUConverter},
        ComponentCase{"StereoMixer", kAudioUnitType_Mixer, kAudioUnitSubType_StereoMixer},
        ComponentCase{"GraphicEQ", kAudioUnitType_Effect, kAudioUnitSubType_GraphicEQ}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Components, UnknownDescriptionFindsNothing) {
    const AudioComponentDescription d{kAudioUnitType_Effect, FourCharCodeOf("nope"),
                                      kAudioUnitManufacturer_Apple, 0, 0};
    EXPECT_EQ(AudioComponentFindNext(nullptr, &d), nullptr);
    const AudioComponentDescription any{kAudioUnitType_Output, 0, 0, 0, 0};
    int outputs = 0;
    for (AudioComponent c = AudioComponentFindNext(nullptr, &any); c;
         c = AudioComponentFindNext(c, &any))
        ++outputs;
    EXPECT_EQ(outputs, 3);
}

AudioUnit Open(OSType type, OSType subtype) {
    const AudioComponentDescription d{type, subtype, kAudioUnitManufacturer_Apple, 0, 0};
    AudioUnit unit = nullptr;
    AudioComponentInstanceNew(AudioComponentFindNext(nullptr, &d), &unit);
    return unit;
}

TEST(GraphicEQ, ListsThirtyOneBandsInDecibels) {
    AudioUnit eq = Open(kAudioUnitType_Effect, kAudioUnitSubType_GraphicEQ);
    UInt32 size = 0;
    ASSERT_EQ(AudioUnitGetPropertyInfo(eq, kAudioUnitProperty_ParameterList, kAudioUnitScope_Global,
                                       0, &size, nullptr),
              noErr);
    ASSERT_EQ(size, 31 * sizeof(AudioUnitParameterID));
    std::vector<AudioUnitParameterID> ids(31);
    ASSERT_EQ(AudioUnitGetProperty(eq, kAudioUnitProperty_ParameterList, kAudioUnitScope_Global, 0,
                                   ids.data(), &size),
              noErr);
    EXPECT_EQ(ids.front(), 0u);
    EXPECT_EQ(ids.back(), 30u);
    AudioUnitParameterInfo info{};
    size = sizeof info;
    ASSERT_EQ(AudioUnitGetProperty(eq, kAudioUnitProperty_ParameterInfo, kAudioUnitScope_Global, 17,
                                   &info, &size),
              noErr);
    EXPECT_STREQ(info.name, "1kHz");
    EXPECT_EQ(info.unit, kAudioUnitParameterUnit_Decibels);
    EXPECT_EQ(info.defaultValue, 0.0f);
    // Values beyond the range are held at its ends; an unknown band is refused.
    ASSERT_EQ(AudioUnitSetParameter(eq, 3, kAudioUnitScope_Global, 0, 50.0f, 0), noErr);
    Float32 value = 0;
    AudioUnitGetParameter(eq, 3, kAudioUnitScope_Global, 0, &value);
    EXPECT_EQ(value, info.maxValue);
    EXPECT_EQ(AudioUnitSetParameter(eq, 31, kAudioUnitScope_Global, 0, 1.0f, 0),
              kAudioUnitErr_InvalidParameter);
    AudioComponentInstanceDispose(eq);
}

TEST(StereoMixer, BusCountVolumesAndMetersBeforeAnyAudio) {
    AudioUnit mixer = Open(kAudioUnitType_Mixer, kAudioUnitSubType_StereoMixer);
    const UInt32 buses = 10;
    ASSERT_EQ(AudioUnitSetProperty(mixer, kAudioUnitProperty_ElementCount, kAudioUnitScope_Input, 0,
                                   &buses, sizeof buses),
              noErr);
    UInt32 count = 0, size = sizeof count;
    AudioUnitGetProperty(mixer, kAudioUnitProperty_ElementCount, kAudioUnitScope_Input, 0, &count,
                         &size);
    EXPECT_EQ(count, 10u);
    Float32 volume = 0;
    ASSERT_EQ(AudioUnitGetParameter(mixer, 0, kAudioUnitScope_Input, 9, &volume), noErr);
    EXPECT_EQ(volume, 1.0f);
    Float32 level = 0;
    ASSERT_EQ(AudioUnitGetParameter(mixer, 3000, kAudioUnitScope_Output, 0, &level), noErr);
    EXPECT_EQ(level, -120.0f);
    EXPECT_EQ(AudioUnitSetParameter(mixer, 0, kAudioUnitScope_Input, 0, -1.0f, 0),
              kAudioUnitErr_InvalidParameter);
    // The mixer takes native float only.
    const auto int16 = Integer(44100, 2, 16, false);
    EXPECT_EQ(AudioUnitSetProperty(mixer, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input, 0,
                                   &int16, sizeof int16),
              kAudioUnitErr_FormatNotSupported);
    AudioComponentInstanceDispose(mixer);
}

TEST(Units, PropertyErrorsNameTheFault) {
    AudioUnit conv = Open(kAudioUnitType_FormatConverter, kAudioUnitSubType_AUConverter);
    const UInt32 zero = 0;
    EXPECT_EQ(AudioUnitSetProperty(conv, kAudioUnitProperty_MaximumFramesPerSlice,
                                   kAudioUnitScope_Global, 0, &zero, sizeof zero),
              kAudioUnitErr_InvalidPropertyValue);
    const auto f = Float(44100, 2);
    EXPECT_EQ(AudioUnitSetProperty(conv, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input, 5,
                                   &f, sizeof f),
              kAudioUnitErr_InvalidElement);
    EXPECT_EQ(AudioUnitSetProperty(conv, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Global, 0,
                                   &f, sizeof f),
              kAudioUnitErr_InvalidScope);
    EXPECT_EQ(AudioUnitSetProperty(conv, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input, 0,
                                   &f, 10),
              kAudioUnitErr_InvalidPropertyValue);
    UInt32 value = 0, size = sizeof value;
    EXPECT_EQ(AudioUnitGetProperty(conv, 99999, kAudioUnitScope_Global, 0, &value, &size),
              kAudioUnitErr_InvalidProperty);
    AudioComponentInstanceDispose(conv);
}

} // namespace
