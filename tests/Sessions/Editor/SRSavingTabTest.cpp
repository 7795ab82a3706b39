// The saving tab: the sample file name, the suffix pop-up, the automatic-save and open-with
// enabling, the save-location choice and the recent save folders.

#include "Sessions/Editor/SRSavingTab.h"
#include "tests/platform/Foundation/TempHome.h"
#include "Utils/SRUtilsApplications.h"

#include <cerrno>
#include <gtest/gtest.h>

namespace {

// 2026-03-04 05:06:07 local time.
std::time_t sampleMoment() {
    std::tm t{};
    t.tm_year = 126;
    t.tm_mon = 2;
    t.tm_mday = 4;
    t.tm_hour = 5;
    t.tm_min = 6;
    t.tm_sec = 7;
    t.tm_isdst = -1;
    return std::mktime(&t);
}

struct SampleCase {
    const char* name;
    bool appName;
    bool prefix;
    const char* suffix; // nullptr: none
    const char* format;
    const char* expected;
};

class SampleName : public ::testing::TestWithParam<SampleCase> {
protected:
    TempHome home;
};

TEST_P(SampleName, IsBuiltFromTheNamePartsAndTheFormat) {
    const SampleCase& c = GetParam();
    SRSession session;
    session.setAppNameEnabled(c.appName);
    session.setPrefixEnabled(c.prefix);
    session.setFileSuffixType(c.suffix ? std::optional<std::string>(c.suffix) : std::nullopt);
    session.setFileFormat(std::string(c.format));
    EXPECT_EQ(SRSavingTab::sampleFileName(session, sampleMoment(), "sonarel-pro"), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Samples, SampleName,
    ::testing::Values(
        SampleCase{"NewSession", true, true, nullptr, "aiff", "sonarel-pro_recording 2.aifc"},
        SampleCase{"DateAlone", false, false, "DATE", "mp3", "2026-03-04.mp3"},
        SampleCase{"TimeAfterPrefix", false, true, "TIME", "mov", "_recording_05.06.07.mov"},
        SampleCase{"DateAndTime", true, false, "DATE AND TIME", "mpeg4",
                   "sonarel-pro_2026-03-04_05.06.07.m4a"},
        SampleCase{"IncrementAlone", false, false, "INCREMENT", "mp3", "2.mp3"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SavingTabSample, UncompressedAiffSettingsGiveAiff) {
    TempHome home;
    SRSession session;
    session.setAppNameEnabled(false);
    session.setPrefixEnabled(false);
    session.setAudioSettings(nullptr, "aiff");
    EXPECT_EQ(SRSavingTab::sampleFileName(session, sampleMoment(), "sonarel-pro"), "2.aiff");
}

TEST(SavingTabSuffix, TagsAndTypesMapBothWays) {
    const std::vector<std::pair<std::optional<std::string>, int>> table = {
        {"INCREMENT", 0}, {"TIME", 1},       {"DATE AND TIME", 2},
        {"DATE", 3},      {std::nullopt, 0}, {"WEEKDAY", 0}};
    for (const auto& [type, tag] : table) {
        EXPECT_EQ(SRSavingTab::suffixTag(type), tag) << type.value_or("none");
        if (type && *type != "WEEKDAY") {
            EXPECT_EQ(SRSavingTab::suffixTypeForTag(tag), *type);
        }
    }
}

class SavingTabTest : public ::testing::Test {
protected:
    SavingTabTest() { tab.setSession(&session); }
    TempHome home;
    SRSession session;
    int refreshes = 0;
    int players = 0;
    int alerts = 0;
    SRSavingTab tab{[this] { ++refreshes; }, [this] { return players; }, [this] { ++alerts; }};
};

TEST_F(SavingTabTest, UncheckingAutomaticSaveDisablesTheNamingControls) {
    tab.changeSpecifySaveFile(false);
    EXPECT_TRUE(session.specifyFileName());
    const auto shown = tab.updateSavingTab(sampleMoment());
    EXPECT_FALSE(shown.autoSaveChecked);
    EXPECT_FALSE(shown.namingControlsEnabled);
    EXPECT_FALSE(shown.sample.empty()) << "the sample stays visible";
}

// A recording started from the editor is named after the application in front, which is this
// one: the sample names the same.
TEST_F(SavingTabTest, TheSampleCarriesTheNameARecordingWouldTake) {
    session.setAppNameEnabled(true);
    session.setPrefixEnabled(false);
    session.setFileSuffixType(std::string("INCREMENT"));
    session.setFileFormat(std::string("mp3"));
    std::string app = SRUtils::frontMostApplicationName();
    if (app.empty()) // no window active: the one recorded from is this program's
        app = program_invocation_short_name;
    ASSERT_FALSE(app.empty());
    EXPECT_EQ(tab.updateSavingTab(sampleMoment()).sample, app + " 2.mp3");
    EXPECT_EQ(tab.updateSavingTab(sampleMoment()).sample.find("iTunes"), std::string::npos);
}

TEST_F(SavingTabTest, OpenWithIsOnlyOfferedForAFolderOnDisk) {
    for (auto [index, enabled] : {std::pair{0, true}, {1, false}, {2, false}}) {
        tab.changeSaveLocation(index);
        EXPECT_EQ(tab.updateSavingTab(sampleMoment()).openWithEnabled, enabled) << index;
    }
}

TEST_F(SavingTabTest, ChoosingTheLibraryClearsThePlaylist) {
    session.setPlaylist(std::string("Morning"));
    EXPECT_TRUE(tab.changeSaveLocation(1));
    EXPECT_EQ(session.saveLocation(), "library");
    EXPECT_EQ(session.playlist(), "");
    EXPECT_EQ(tab.updateSavingTab(sampleMoment()).locationIndex, 1);
}

TEST_F(SavingTabTest, AnotherPlayerIsRefusedWhileNoneIsConnected) {
    session.setSaveLocation(std::string("library"));
    session.setPlaylist(std::string("Morning"));
    EXPECT_FALSE(tab.changeSaveLocation(3));
    EXPECT_EQ(alerts, 1);
    EXPECT_EQ(session.saveLocation(), "library");
    EXPECT_EQ(session.playlist(), "Morning");
    EXPECT_EQ(tab.updateSavingTab(sampleMoment()).locationIndex, 1);
    players = 1;
    EXPECT_TRUE(tab.changeSaveLocation(3));
    EXPECT_EQ(session.saveLocation(), "device");
}

TEST_F(SavingTabTest, IpodItemCarriesTheConnectedName) {
    EXPECT_EQ(tab.updateSavingTab(sampleMoment()).iPodTitle, "iPod");
    tab.setIpodConnected(std::string("Pocket"));
    EXPECT_EQ(tab.updateSavingTab(sampleMoment()).iPodTitle, "iPod: Pocket");
}

TEST_F(SavingTabTest, RecentFoldersMoveToTheEndAndKeepFive) {
    Foundation::UserDefaults defaults("test.editor");
    for (const char* folder : {"/a", "/b", "/c", "/d", "/e"})
        SRSavingTab::rememberSaveLocation(defaults, folder);
    SRSavingTab::rememberSaveLocation(defaults, "/c");
    auto list = [&] {
        return defaults.stringArrayForKey("RecentSaveLocations")
            .value_or(std::vector<std::string>{});
    };
    EXPECT_EQ(list(), (std::vector<std::string>{"/a", "/b", "/d", "/e", "/c"}));
    SRSavingTab::rememberSaveLocation(defaults, "/f");
    EXPECT_EQ(list(), (std::vector<std::string>{"/b", "/d", "/e", "/c", "/f"}));
}

} // namespace
