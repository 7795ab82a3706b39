#include "Utils/SRUtils.h"

#include "AudioToolbox/AudioComponent.h"
#include "QuickTime/SoundComponents.h"
#include "QuickTime/StandardCompression.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

constexpr std::uint32_t kRate44100 = 0xAC440000;

std::vector<std::uint8_t> bytesOf(Handle h) {
    return std::vector<std::uint8_t>(*h, *h + GetHandleSize(h));
}

// A settings container made by the standard component with the given compression format.
QTAtomContainer containerWithFormat(OSType format) {
    ComponentInstance sc = nullptr;
    EXPECT_EQ(OpenADefaultComponent(StandardCompressionType, StandardCompressionSubTypeSound, &sc),
              noErr);
    SCSetInfo(sc, scSoundCompressionType, &format);
    QTAtomContainer container = nullptr;
    EXPECT_EQ(SCGetSettingsAsAtomContainer(sc, &container), noErr);
    CloseComponent(sc);
    return container;
}

struct DefaultsCase {
    const char* name;
    std::uint32_t kind;
    OSType format;
    bool hasCookie;
};

class SoundSettingsDefaults : public ::testing::TestWithParam<DefaultsCase> {};

TEST_P(SoundSettingsDefaults, ReadBackGivesTheKindsSettings) {
    const DefaultsCase& c = GetParam();
    QTAtomContainer container = SRUtils::getQTAtomDefaults(c.kind);
    ASSERT_NE(container, nullptr);
    AudioSettings read{1, 1, 1, 1, 128, 5, 2};
    Handle cookie = nullptr;
    ASSERT_EQ(SRUtils::getSettings(&read, &cookie, container), noErr);
    EXPECT_EQ(read, (AudioSettings{c.format, 2, 16, kRate44100, 0, 0, 0}));
    EXPECT_EQ(cookie != nullptr, c.hasCookie);
    if (cookie != nullptr) {
        EXPECT_GT(GetHandleSize(cookie), 0);
        DisposeHandle(cookie);
    }
    QTDisposeAtomContainer(container);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, SoundSettingsDefaults,
    ::testing::Values(DefaultsCase{"mov", kSRSettingsKindMOV, kMPEG4AudioFormat, true},
                      DefaultsCase{"mpeg4", kSRSettingsKindMPEG4, kMPEG4AudioFormat, true},
                      DefaultsCase{"aiff", kSRSettingsKindAIFF, kIMACompression, false},
                      DefaultsCase{"mp3", kSRSettingsKindMP3, kIMACompression, false},
                      DefaultsCase{"other", 0x999, kIMACompression, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SoundSettings, AIFFAndMP3KindsGiveTheSameContainer) {
    QTAtomContainer aiff = SRUtils::getQTAtomDefaults(kSRSettingsKindAIFF);
    QTAtomContainer mp3 = SRUtils::getQTAtomDefaults(kSRSettingsKindMP3);
    ASSERT_TRUE(aiff && mp3);
    EXPECT_EQ(bytesOf(aiff), bytesOf(mp3));
    QTDisposeAtomContainer(aiff);
    QTDisposeAtomContainer(mp3);
}

TEST(SoundSettings, AACDefaultsAllowVariableBitRateAndRateChange) {
    QTAtomContainer container = SRUtils::getQTAtomDefaults(kSRSettingsKindMPEG4);
    ComponentInstance sc = nullptr;
    ASSERT_EQ(OpenADefaultComponent(StandardCompressionType, StandardCompressionSubTypeSound, &sc),
              noErr);
    ASSERT_EQ(SCSetSettingsFromAtomContainer(sc, container), noErr);
    Boolean vbr = false, rateChange = false;
    SCGetInfo(sc, scSoundVBRCompressionOK, &vbr);
    SCGetInfo(sc, scSoundSampleRateChangeOK, &rateChange);
    EXPECT_TRUE(vbr);
    EXPECT_TRUE(rateChange);
    CloseComponent(sc);
    QTDisposeAtomContainer(container);
}

TEST(SoundSettings, DefaultCookieMatchesTheContainersCodecSettings) {
    Handle cookie = SRUtils::getDefaultAACCookie();
    ASSERT_NE(cookie, nullptr);
    QTAtomContainer container = SRUtils::getQTAtomDefaults(kSRSettingsKindMOV);
    AudioSettings read;
    Handle fromContainer = nullptr;
    ASSERT_EQ(SRUtils::getSettings(&read, &fromContainer, container), noErr);
    ASSERT_NE(fromContainer, nullptr);
    EXPECT_EQ(bytesOf(cookie), bytesOf(fromContainer));
    DisposeHandle(cookie);
    DisposeHandle(fromContainer);
    QTDisposeAtomContainer(container);
}

TEST(SoundSettings, FormatZeroReadsAsAnAllZeroRecord) {
    QTAtomContainer container = containerWithFormat(0);
    AudioSettings read{1, 1, 1, 1, 1, 1, 1};
    EXPECT_EQ(SRUtils::getSettings(&read, nullptr, container), noErr);
    EXPECT_EQ(read, AudioSettings());
    QTDisposeAtomContainer(container);
}

TEST(SoundSettings, NoContainerChangesNothing) {
    const AudioSettings before{kIMACompression, 2, 0, kRate44100, 128, 5, 2};
    AudioSettings read = before;
    Handle cookie = reinterpret_cast<Handle>(&read); // any non-null marker
    EXPECT_EQ(SRUtils::getSettings(&read, &cookie, nullptr), noErr);
    EXPECT_EQ(read, before);
    EXPECT_EQ(cookie, reinterpret_cast<Handle>(&read));
}

TEST(SoundSettings, DamagedContainerIsReadWithoutHarm) {
    Handle junk = NewHandle(40);
    std::memset(*junk, 0xFF, 40);
    AudioSettings read;
    Handle cookie = nullptr;
    EXPECT_EQ(SRUtils::getSettings(&read, &cookie, junk), noErr);
    if (cookie != nullptr)
        DisposeHandle(cookie);
    DisposeHandle(junk);
}

TEST(SoundSettings, DumpListsEveryAtomIndentedByDepth) {
    QTAtomContainer container = SRUtils::getQTAtomDefaults(kSRSettingsKindAIFF);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(SRUtils::dumpQTAtoms(container), noErr);
    const std::string out = ::testing::internal::GetCapturedStderr();
    for (const char* line : {"] 'sean' 1\n", "]   'ssct' 1\n", "]   'ssrt' 1\n", "]   'sscc' 1\n"})
        EXPECT_NE(out.find(line), std::string::npos) << line << " in\n" << out;
    QTDisposeAtomContainer(container);
}

TEST(SoundSettings, ParameterDumpGivesEachParametersNameUnitAndRange) {
    const AudioComponentDescription d{kAudioUnitType_Effect, kAudioUnitSubType_GraphicEQ,
                                      kAudioUnitManufacturer_Apple, 0, 0};
    AudioUnit unit = nullptr;
    ASSERT_EQ(AudioComponentInstanceNew(AudioComponentFindNext(nullptr, &d), &unit), noErr);
    ::testing::internal::CaptureStderr();
    SRUtils::dumpParametersForAudioUnit(unit, kAudioUnitScope_Global);
    SRUtils::dumpParametersForAudioUnit(unit, kAudioUnitScope_Input); // no parameters there
    const std::string out = ::testing::internal::GetCapturedStderr();
    for (const char* line : {"] ID: 0\n", "] Expert mode: 0\n", "] unit: 13\n", "] ID: 30\n",
                             "] values: -20.000000, 0.000000, 20.000000\n"})
        EXPECT_NE(out.find(line), std::string::npos) << line << " in\n" << out;
    EXPECT_NE(out.find("ID: 0 Name: "), std::string::npos) << out;
    EXPECT_EQ(out.find("ID: 31\n"), std::string::npos) << "31 bands";
    AudioComponentInstanceDispose(unit);
}

} // namespace
