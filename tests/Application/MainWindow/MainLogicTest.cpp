#include "Application/MainWindow/SRMainLogic.h"
#include "Application/MainWindow/SRMainNotifications.h"
#include "Application/MainWindow/SRStatusSources.h"
#include "SessionModel/SRSession.h"

#include <gtest/gtest.h>

namespace {

struct AmountCase {
    const char* name;
    std::uint32_t bytes;
    const char* text;
};
void PrintTo(const AmountCase& c, std::ostream* os) {
    *os << c.name;
}

class RecordedAmount : public testing::TestWithParam<AmountCase> {};

TEST_P(RecordedAmount, IsWrittenInTheLargestFittingUnitSixCharactersWide) {
    EXPECT_EQ(amountText(GetParam().bytes), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Amounts, RecordedAmount,
    testing::Values(AmountCase{"NothingYet", 0, "    0k"},
                    AmountCase{"PartsOfAKibibyteRoundDown", 2047, "    1k"},
                    AmountCase{"ExactlyOneMebibyteStaysInKibibytes", 1024u * 1024u, " 1024k"},
                    AmountCase{"OneKibibyteMoreSwitchesToMebibytes", 1025u * 1024u, "  1.0M"},
                    AmountCase{"NinetyNineAndAHalfMebibytes", 99u * 1048576u + 524288u, " 99.5M"},
                    AmountCase{"AboveNinetyNinePointNineSwitchesToGibibytes", 100u * 1048576u,
                               "  0.1G"},
                    AmountCase{"FourGibibytes", 0xFFFFFFFFu, "  4.0G"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RecordedTime, HasTwoDigitsPerFieldAndAsManyHoursAsNeeded) {
    EXPECT_EQ(timeText(0), "00:00:00");
    EXPECT_EQ(timeText(3599), "00:59:59");
    EXPECT_EQ(timeText(3600 + 61), "01:01:01");
    EXPECT_EQ(timeText(360000), "100:00:00");
}

TEST(InputToggle, StandsForItsSourcesAndOnlyTheInputWithoutTheCaptureService) {
    EXPECT_EQ(sourcesForToggle("MAC_AUDIO", true), (SRSources{true, false}));
    EXPECT_EQ(sourcesForToggle("MIC_AUDIO", true), (SRSources{false, true}));
    EXPECT_EQ(sourcesForToggle("MAC_AND_MIC_AUDIO", true), (SRSources{true, true}));
    EXPECT_EQ(sourcesForToggle("SOMETHING_ELSE", true), (SRSources{true, true}));
    EXPECT_EQ(sourcesForToggle("MAC_AUDIO", false), (SRSources{false, true}));
    EXPECT_EQ(toggleStateFor({false, false}), std::nullopt);
    EXPECT_EQ(toggleStateFor({true, true}), std::optional<std::string>("MAC_AND_MIC_AUDIO"));
}

TEST(StateLook, AnUnknownStateChangesNothing) {
    EXPECT_FALSE(lookForState(0x6B78787A).has_value());
    EXPECT_TRUE(lookForState(kidl).has_value());
}

} // namespace

namespace {

TEST(StatusSources, TheIdleDisplaySeesTheSessionsSetUp) {
    SRSession session;
    session.setRecFromMacAudio(true);
    session.setRecFromMicAudio(false);
    session.setInputDeviceName(std::string(" Radio "));
    session.setInputDeviceUID(std::string("radio-uid"));
    session.setBand(2);
    session.setStation(900.0f);
    session.setSaveLocation(std::string("iPod"));
    session.setPlaylist(std::string("Talk"));
    session.setFileFormat(std::string("mp3"));
    SRStatusSessionInfo info = statusInfoForSession(session);
    EXPECT_TRUE(info.recFromMacAudio);
    EXPECT_FALSE(info.recFromMicAudio);
    EXPECT_EQ(info.inputDeviceName, " Radio ");
    EXPECT_EQ(info.inputDeviceUID, "radio-uid");
    EXPECT_EQ(info.band, 2);
    EXPECT_FLOAT_EQ(info.station, 900.0f);
    EXPECT_EQ(info.saveLocation, "iPod");
    EXPECT_EQ(info.playlist, std::optional<std::string>("Talk"));
    EXPECT_EQ(info.fileFormat, "mp3");
    EXPECT_EQ(info.compressorName, "mp3");
    EXPECT_EQ(info.settingsString, session.getSettingsString());
}

} // namespace
