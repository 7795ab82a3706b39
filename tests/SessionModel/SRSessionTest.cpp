#include "SessionModel/SRSession.h"

#include "Foundation/Folders.h"
#include "QuickTime/SoundComponents.h"
#include "QuickTime/StandardCompression.h"
#include "SessionHandles.h"
#include "tests/platform/Foundation/TempHome.h"
#include "Utils/SRUtils.h"

#include <gtest/gtest.h>

#include <memory>

using Foundation::Date;
using sessiontest::bytesOf;

namespace {

constexpr std::uint32_t kIMA4 = 0x696D6134;

class SessionTest : public ::testing::Test {
protected:
    TempHome home;
};

TEST_F(SessionTest, NewSessionHasEveryDefault) {
    SRSession s;
    EXPECT_FALSE(s.busy());
    EXPECT_FALSE(s.isDirty());
    EXPECT_FALSE(s.enabled());
    EXPECT_TRUE(s.appNameEnabled());
    EXPECT_TRUE(s.prefixEnabled());
    EXPECT_TRUE(s.openFileEnabled());
    EXPECT_TRUE(s.specifyFileName());
    EXPECT_FALSE(s.sessionFilePath());
    EXPECT_EQ(s.sessionDesc(), "New Session");
    EXPECT_EQ(s.prefix(), "_recording");
    EXPECT_FALSE(s.fileSuffixType());
    EXPECT_EQ(s.fileFormat(), "aiff");
    EXPECT_FALSE(s.bookmarkable());
    EXPECT_EQ(s.creatorType(), 0x54564F44u); // 'TVOD'
    EXPECT_EQ(s.preProcessTime(), 60u);
    EXPECT_EQ(s.preProcessor(), "");
    EXPECT_EQ(s.postProcessor(), "");
    EXPECT_FALSE(s.quitPreProcOnStop());
    EXPECT_FALSE(s.preProcessorApp());
    EXPECT_FALSE(s.postProcessorApp());
    EXPECT_FALSE(s.preProcAppLaunched());
    EXPECT_EQ(s.openWithApp(), "com.apple.finder");
    EXPECT_EQ(s.sessionID(), 0u);
    EXPECT_EQ(s.saveFilePath(), Foundation::Folders::musicFolder() + "/Sonarel Pro Recordings");
    EXPECT_FALSE(s.eventID());
    EXPECT_FALSE(s.scheduledDate());
    EXPECT_FALSE(s.scheduledEndDate());
    EXPECT_FALSE(s.startDate());
    EXPECT_FALSE(s.endDate());
    ASSERT_TRUE(s.excludedDates());
    EXPECT_TRUE(s.excludedDates()->empty());
    EXPECT_FALSE(s.recurrence());
    EXPECT_TRUE(s.recFromMacAudio());
    EXPECT_FALSE(s.recFromMicAudio());
    EXPECT_EQ(s.inputDeviceName(), "Default Input Device");
    EXPECT_EQ(s.inputDeviceUID(), "Default Device");
    EXPECT_EQ(s.inputDeviceSourceID(), 0u);
    EXPECT_EQ(s.gain(), 50.0f);
    EXPECT_EQ(s.trimLevel(), 0.0f);
    EXPECT_EQ(s.trimMethod(), 0u);
    EXPECT_EQ(s.saveLocation(), "");
    EXPECT_EQ(s.playlist(), "");
    EXPECT_FALSE(s.addToPlaylist());
    EXPECT_FALSE(s.removeFile());
    EXPECT_EQ(s.band(), 1u);
    EXPECT_EQ(s.station(), 87.5f);
    EXPECT_FALSE(s.eqEnabled());
    EXPECT_EQ(s.eq(), "Flat");
    EXPECT_EQ(s.manualEQ(), std::vector<float>(10, 0.0f));
    EXPECT_FALSE(s.frontMostAppName());
    EXPECT_FALSE(s.dateWhenRecordingStarted());
    EXPECT_EQ(s.cookie(), nullptr);
    EXPECT_EQ(s.duration(), 0.0);
}

TEST_F(SessionTest, NewSessionsAudioSettingsHaveTheirByteImage) {
    SRSession s;
    AudioSettings settings;
    s.getAudioSettings(&settings);
    const AudioSettings::Image expected = {0x69, 0x6D, 0x61, 0x34, 0x00, 0x02, 0x00, 0x00,
                                           0xAC, 0x44, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80,
                                           0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00, 0x02};
    EXPECT_EQ(settings.image(), expected);
}

TEST_F(SessionTest, NewSessionHoldsTheDefaultsOfEachQuickTimeFormat) {
    SRSession s;
    for (auto [format, kind] :
         {std::pair{"aiff", kSRSettingsKindAIFF}, std::pair{"mov", kSRSettingsKindMOV},
          std::pair{"mpeg4", kSRSettingsKindMPEG4}}) {
        QTAtomContainer defaults = SRUtils::getQTAtomDefaults(kind);
        EXPECT_EQ(bytesOf(s.audioSettingsForFormat(format)), bytesOf(defaults)) << format;
        QTDisposeAtomContainer(defaults);
    }
    EXPECT_EQ(s.audioSettingsForFormat("mp3"), nullptr);
}

TEST_F(SessionTest, BareSessionHasOnlyItsDates) {
    SRSession s(Date(100.0), Date(400.0));
    EXPECT_EQ(s.startDate(), Date(100.0));
    EXPECT_EQ(s.endDate(), Date(400.0));
    EXPECT_EQ(s.duration(), 300.0);
    EXPECT_FALSE(s.sessionDesc());
    EXPECT_FALSE(s.fileFormat());
    EXPECT_FALSE(s.recFromMacAudio());
    EXPECT_EQ(s.gain(), 0.0f);
    EXPECT_EQ(s.band(), 0u);
    EXPECT_FALSE(s.excludedDates());
    EXPECT_EQ(s.audioSettingsForFormat("aiff"), nullptr);
    EXPECT_EQ(s.audioSettingsRecord(), AudioSettings());
}

TEST_F(SessionTest, DurationNeedsBothDates) {
    SRSession s(Date(100.0), std::nullopt);
    EXPECT_EQ(s.duration(), 0.0);
}

// --- compression settings ---

QTAtomContainer containerWith(OSType format, std::uint32_t rate, short channels, short size) {
    ComponentInstance sc = nullptr;
    EXPECT_EQ(OpenADefaultComponent(StandardCompressionType, StandardCompressionSubTypeSound, &sc),
              noErr);
    SCSetInfo(sc, scSoundCompressionType, &format);
    SCSetInfo(sc, scSoundSampleRateType, &rate);
    SCSetInfo(sc, scSoundChannelCountType, &channels);
    SCSetInfo(sc, scSoundSampleSizeAltType, &size);
    QTAtomContainer container = nullptr;
    EXPECT_EQ(SCGetSettingsAsAtomContainer(sc, &container), noErr);
    CloseComponent(sc);
    return container;
}

TEST_F(SessionTest, SettingsOfAFormatWithoutASlotAreTakenAndChangeNothing) {
    SRSession s;
    const auto aiffBefore = bytesOf(s.audioSettingsForFormat("aiff"));
    for (const char* format : {"mp3", "wav", ""})
        s.setAudioSettings(containerWith(kIMA4, 8000u << 16, 1, 8), format); // disposed of
    EXPECT_EQ(bytesOf(s.audioSettingsForFormat("aiff")), aiffBefore);
    EXPECT_EQ(s.audioSettings(), s.audioSettingsForFormat("aiff"));
}

TEST_F(SessionTest, SettingTheHeldContainerAgainKeepsIt) {
    SRSession s;
    QTAtomContainer mine = containerWith(kIMA4, 22050u << 16, 1, 16);
    const auto image = bytesOf(mine);
    s.setAudioSettings(mine, "mov");
    s.setAudioSettings(mine, "mov");
    s.setAudioSettings(mine, "mp3"); // the held one is not disposed of either
    EXPECT_EQ(bytesOf(s.audioSettingsForFormat("mov")), image);
}

TEST_F(SessionTest, CurrentSettingsFollowTheFileFormat) {
    SRSession s;
    for (const char* format : {"aiff", "mov", "mpeg4"}) {
        s.setFileFormat(std::string(format));
        EXPECT_EQ(s.audioSettings(), s.audioSettingsForFormat(format));
        EXPECT_NE(s.audioSettings(), nullptr);
    }
    for (const char* format : {"mp3", "ogg"}) {
        s.setFileFormat(std::string(format));
        EXPECT_EQ(s.audioSettings(), nullptr);
    }
}

struct SummaryCase {
    const char* name;
    const char* format;
    // A container for the format (0 rate: keep the session's own), or the record for "mp3".
    OSType compression;
    std::uint32_t rateHz;
    short channels;
    short sampleSize;
    const char* compressorName;
    const char* settingsText;
};

class SessionSummary : public SessionTest, public ::testing::WithParamInterface<SummaryCase> {};

TEST_P(SessionSummary, NamesTheCompressorAndDescribesTheSettings) {
    const SummaryCase& c = GetParam();
    SRSession s;
    s.setFileFormat(std::string(c.format));
    if (std::string(c.format) == "mp3" && c.rateHz != 0) {
        AudioSettings record{0, c.channels, c.sampleSize, c.rateHz << 16, 128, 5, 2};
        s.setAudioSettings(record);
    } else if (c.rateHz != 0) {
        s.setAudioSettings(containerWith(c.compression, c.rateHz << 16, c.channels, c.sampleSize),
                           c.format);
    }
    EXPECT_EQ(s.getCompressorName(), c.compressorName);
    EXPECT_EQ(s.getSettingsString(), c.settingsText);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, SessionSummary,
    ::testing::Values(
        SummaryCase{"aiffDefaults", "aiff", 0, 0, 0, 0, "IMA 4:1", "44.100 kHz, stereo, 16 bit"},
        SummaryCase{"movDefaults", "mov", 0, 0, 0, 0, "AAC", "44.100 kHz, stereo, 16 bit"},
        SummaryCase{"mpeg4Defaults", "mpeg4", 0, 0, 0, 0, "AAC", "44.100 kHz, stereo, 16 bit"},
        SummaryCase{"mp3Defaults", "mp3", 0, 0, 0, 0, "mp3", "44.100 kHz, stereo, 16 bit"},
        SummaryCase{"mp3MonoEightBit", "mp3", 0, 22050, 1, 8, "mp3", "22.050 kHz, mono, 8 bit"},
        SummaryCase{"aiffMonoEightBit", "aiff", kIMA4, 22050, 1, 8, "IMA 4:1",
                    "22.050 kHz, mono, 8 bit"},
        SummaryCase{"aiffUlaw8k", "aiff", 0x756C6177, 8000, 2, 16, "mu-Law 2:1",
                    "8.000 kHz, stereo, 16 bit"},
        SummaryCase{"belowOneKilohertz", "aiff", kIMA4, 800, 2, 16, "IMA 4:1",
                    "0.800 kHz, stereo, 16 bit"},
        SummaryCase{"formatZeroIsNone", "aiff", 0, 44100, 2, 16, "none",
                    "0.000 kHz, stereo, 16 bit"},
        SummaryCase{"unknownCompressor", "mov", 0x7A7A7A7A, 48000, 2, 16, "none",
                    "48.000 kHz, stereo, 16 bit"},
        SummaryCase{"formatWithoutSettings", "ogg", 0, 0, 0, 0, "none",
                    "0.000 kHz, stereo, 16 bit"}),
    [](const auto& info) { return std::string(info.param.name); });

// --- radio ---

struct StationCase {
    const char* name;
    std::uint32_t band;
    float value;
    float expected; // what station() reads afterwards
};

class SessionStation : public SessionTest, public ::testing::WithParamInterface<StationCase> {};

TEST_P(SessionStation, StoresOnlyStationsInTheBandsRange) {
    SRSession s;
    s.setBand(GetParam().band);
    s.setStation(GetParam().value);
    EXPECT_EQ(s.station(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Ranges, SessionStation,
                         ::testing::Values(StationCase{"fmLowest", 1, 87.5f, 87.5f},
                                           StationCase{"fmHighest", 1, 108.0f, 108.0f},
                                           StationCase{"fmAbove", 1, 108.05f, 87.5f},
                                           StationCase{"fmBelow", 1, 87.4f, 87.5f},
                                           StationCase{"fmInside", 1, 99.1f, 99.1f},
                                           StationCase{"amLowest", 2, 530.0f, 530.0f},
                                           StationCase{"amHighest", 2, 1710.0f, 1710.0f},
                                           StationCase{"amAbove", 2, 1711.0f, 530.0f},
                                           StationCase{"amGivenAnFMValue", 2, 99.1f, 530.0f},
                                           StationCase{"bandZero", 0, 99.1f, -1.0f},
                                           StationCase{"bandThree", 3, 600.0f, -1.0f}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SessionTest, EachBandKeepsItsOwnStation) {
    SRSession s;
    s.setStation(101.3f);
    s.setBand(2);
    s.setStation(880.0f);
    EXPECT_EQ(s.station(), 880.0f);
    s.setBand(1);
    EXPECT_EQ(s.station(), 101.3f);
}

// --- equalizer ---

TEST_F(SessionTest, ManualEqualizerIsCopiedAndNoneGivesTenZeros) {
    SRSession s;
    std::vector<float> gains{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    s.setManualEQ(gains);
    gains[0] = 99;
    EXPECT_EQ(s.manualEQ()[0], 1.0f);
    s.setManualEQ(std::nullopt);
    EXPECT_EQ(s.manualEQ(), std::vector<float>(10, 0.0f));
}

// --- sort orders ---

std::unique_ptr<SRSession> named(const char* name) {
    auto s = std::make_unique<SRSession>();
    s->setDesc(std::string(name));
    return s;
}

TEST_F(SessionTest, SessionsNamedAlikeNeverCompareTheSame) {
    auto a = named("Morning");
    auto b = named("Morning");
    const int ab = a->compareDesc(*b);
    EXPECT_NE(ab, 0);
    EXPECT_EQ(b->compareDesc(*a), -ab);
    EXPECT_EQ(a->compareDesc(*b), ab); // stable for the same two objects
    EXPECT_EQ(ab, a.get() > b.get() ? -1 : 1);
}

TEST_F(SessionTest, DescriptionsSortAlphabetically) {
    auto a = named("Alpha");
    auto b = named("Beta");
    EXPECT_EQ(a->compareDesc(*b), -1);
    EXPECT_EQ(b->compareDesc(*a), 1);
}

TEST_F(SessionTest, InputTypeSortsBySourceScoreThenName) {
    auto mac = named("Z");
    auto mic = named("A");
    mic->setRecFromMacAudio(false);
    mic->setRecFromMicAudio(true);
    auto both = named("B");
    both->setRecFromMicAudio(true);
    EXPECT_EQ(mac->sourceScore(), 1);
    EXPECT_EQ(mic->sourceScore(), 2);
    EXPECT_EQ(both->sourceScore(), 3);
    EXPECT_EQ(mac->compareInputType(*mic), -1);
    EXPECT_EQ(both->compareInputType(*mic), 1);
    auto mac2 = named("A");
    EXPECT_EQ(mac2->compareInputType(*mac), -1); // same score: by name
}

TEST_F(SessionTest, DateSortPutsScheduledSessionsFirstAndEarlierFirst) {
    auto early = named("Z");
    early->setStartDate(Date(100));
    auto late = named("A");
    late->setStartDate(Date(200));
    auto none = named("A");
    EXPECT_EQ(early->compareDate(*late), -1);
    EXPECT_EQ(late->compareDate(*none), -1);
    EXPECT_EQ(none->compareDate(*early), 1);
    auto sameDate = named("A");
    sameDate->setStartDate(Date(100));
    EXPECT_EQ(sameDate->compareDate(*early), -1); // same date: by name
}

TEST_F(SessionTest, DurationSortPutsUnscheduledSessionsLast) {
    auto shortOne = named("Z");
    shortOne->setStartDate(Date(0));
    shortOne->setEndDate(Date(60));
    auto longOne = named("A");
    longOne->setStartDate(Date(0));
    longOne->setEndDate(Date(500000000));
    auto unscheduled = named("A");
    EXPECT_EQ(shortOne->compareDuration(*longOne), -1);
    EXPECT_EQ(longOne->compareDuration(*unscheduled), -1);
    EXPECT_EQ(unscheduled->compareDuration(*shortOne), 1);
}

TEST_F(SessionTest, PlainCompareIsBySaveFolderWithoutTieBreak) {
    auto a = named("x");
    a->setSaveFilePath(std::string("/a"));
    auto b = named("x");
    b->setSaveFilePath(std::string("/b"));
    auto a2 = named("y");
    a2->setSaveFilePath(std::string("/a"));
    EXPECT_EQ(a->compare(*b), -1);
    EXPECT_EQ(b->compare(*a), 1);
    EXPECT_EQ(a->compare(*a2), 0);
}

// --- copies ---

TEST_F(SessionTest, CopyKeepsArchivedFieldsAndDatesButNotRunState) {
    SRSession s;
    s.setDesc(std::string("Evening show"));
    s.setGain(12.5f);
    s.setBusy(true);
    s.setDirty(true);
    s.setSessionFilePath(std::string("/sessions/1.session"));
    s.setStartDate(Date(1000));
    s.setEndDate(Date(2000));
    s.setFrontMostAppName(std::string("Player"));
    s.setDateWhenRecordingStarted(Date(1500));
    auto copy = s.copy();
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->sessionDesc(), "Evening show");
    EXPECT_EQ(copy->gain(), 12.5f);
    EXPECT_EQ(copy->startDate(), Date(1000));
    EXPECT_EQ(copy->endDate(), Date(2000));
    EXPECT_FALSE(copy->busy());
    EXPECT_FALSE(copy->isDirty());
    EXPECT_FALSE(copy->sessionFilePath());
    EXPECT_FALSE(copy->frontMostAppName());
    EXPECT_FALSE(copy->dateWhenRecordingStarted());
    EXPECT_FALSE(copy->preProcAppLaunched());
    ASSERT_NE(copy->cookie(), nullptr);
    EXPECT_EQ(GetHandleSize(copy->cookie()), 0);
    EXPECT_EQ(copy->fileSuffixType(), "INCREMENT");
    // The copy owns containers of its own.
    EXPECT_NE(copy->audioSettings(), s.audioSettings());
    EXPECT_EQ(bytesOf(copy->audioSettings()), bytesOf(s.audioSettings()));
}

TEST_F(SessionTest, ExcludedDatesAreSharedWithTheSetter) {
    SRSession s;
    auto dates = std::make_shared<SRSession::DateList>();
    s.setExcludedDates(dates);
    dates->push_back(Date(5));
    ASSERT_EQ(s.excludedDates()->size(), 1u);
}

} // namespace
