// The format tab: what choosing a format writes into the session, when the sound-compression
// dialog is shown and with which compressors, and what the settings button keeps.

#include "Sessions/Editor/SRFormatTab.h"
#include "Sessions/Editor/SoundCompression.h"
#include "QuickTime/SoundCompressionDialog.h"
#include "QuickTime/StandardCompression.h"
#include "tests/platform/Foundation/TempHome.h"
#include "Utils/SRUtils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>

namespace {

// Stands for the user in front of the dialog: records what it was offered, then accepts
// (optionally picking a compressor) or cancels.
class ScriptedDialog : public SoundCompressionDialogPresenter {
public:
    bool accept = true;
    OSType pick = 0;
    std::uint32_t bitRate = 0; // bits per second picked, when not 0
    int shown = 0;
    std::vector<OSType> offered;
    SoundCompressionChoice opened{};

    bool runModal(SoundCompressionDialogModel& model) override {
        ++shown;
        offered.clear();
        for (const auto& option : model.compressors())
            offered.push_back(option.subtype);
        opened = model.choice();
        if (pick != 0)
            model.selectCompressor(pick);
        if (bitRate != 0)
            model.selectBitRate(bitRate);
        return accept;
    }
};

class FormatTabTest : public ::testing::Test {
protected:
    void SetUp() override {
        SoundCompressionDialog_SetPresenter(&dialog);
        tab.setSession(&session);
    }
    void TearDown() override { SoundCompressionDialog_SetPresenter(nullptr); }

    static Handle someCookie() {
        Handle h = NewHandle(4);
        std::memset(*h, 7, 4);
        return h;
    }

    TempHome home;
    ScriptedDialog dialog;
    SRSession session;
    int refreshes = 0;
    SRFormatTab tab{[this] { ++refreshes; }};
};

std::vector<OSType> subtypes(Handle list) {
    std::vector<OSType> out(std::size_t(GetHandleSize(list)) / sizeof(OSType));
    std::memcpy(out.data(), *list, out.size() * sizeof(OSType));
    return out;
}

struct FormatCase {
    const char* name;
    const char* from;
    bool fromBookmarkable;
    int tag;
    const char* format;
    bool bookmarkable;
    OSType code;
    bool held; // the session holds settings for the new format
    bool dialogShown;
};

class FormatChange : public FormatTabTest, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(FormatChange, WritesTheFormatAndAsksForSettingsOnlyWhenNoneAreHeld) {
    const FormatCase& c = GetParam();
    session.setFileFormat(std::string(c.from));
    session.setBookmarkable(c.fromBookmarkable);
    if (!c.held)
        session.setAudioSettings(nullptr, c.format);
    const AudioSettings before = session.audioSettingsRecord();
    session.setCookie(someCookie());

    tab.changeFileFormat(c.tag);

    EXPECT_EQ(session.fileFormat(), c.format);
    EXPECT_EQ(session.bookmarkable(), c.bookmarkable);
    EXPECT_EQ(session.audioSettingsRecord().format, c.code);
    EXPECT_EQ(session.audioSettingsRecord().numChannels, before.numChannels);
    EXPECT_EQ(session.audioSettingsRecord().sampleRate, before.sampleRate);
    EXPECT_EQ(dialog.shown, c.dialogShown ? 1 : 0);
    const bool formatChanged = std::string(c.from) != c.format;
    EXPECT_EQ(session.cookie() == nullptr, formatChanged) << "the cookie is cleared on a change";
    EXPECT_EQ(refreshes, 1);
    if (c.dialogShown) {
        EXPECT_NE(session.audioSettingsForFormat(c.format), nullptr);
    }
}

// A new session holds AIFF settings only.
INSTANTIATE_TEST_SUITE_P(
    Formats, FormatChange,
    ::testing::Values(
        FormatCase{"AiffToMovieWithout", "aiff", false, 0, "mov", false, FOUR_CHAR("mp4a"), false,
                   true},
        FormatCase{"AiffToMovieHeld", "aiff", false, 0, "mov", false, FOUR_CHAR("mp4a"), true,
                   false},
        FormatCase{"AiffToMpeg4", "aiff", true, 1, "mpeg4", false, FOUR_CHAR("mp4a"), false, true},
        FormatCase{"AiffToBookmarkable", "aiff", false, 4, "mpeg4", true, FOUR_CHAR("mp4a"), false,
                   true},
        FormatCase{"Mpeg4ToBookmarkable", "mpeg4", false, 4, "mpeg4", true, FOUR_CHAR("mp4a"),
                   false, false},
        FormatCase{"MovieToAiff", "mov", false, 2, "aiff", false, FOUR_CHAR("ima4"), true, false},
        FormatCase{"AiffToMp3", "aiff", false, 3, "mp3", false, 0, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FormatTabTest, Mp3GetsItsBitRateAndQuality) {
    tab.changeFileFormat(SRFormatTab::kMP3);
    EXPECT_EQ(session.audioSettingsRecord().bitRate, 128u);
    EXPECT_EQ(session.audioSettingsRecord().encoderQuality, 5u);
    EXPECT_EQ(session.audioSettingsRecord().encodingType, 0u);
    EXPECT_EQ(tab.updateFormatTab().selectedTag, SRFormatTab::kMP3);
}

TEST_F(FormatTabTest, MovieDialogOpensOnTheMovieDefaults) {
    session.setAudioSettings(nullptr, "mov");
    tab.changeFileFormat(SRFormatTab::kMovie);
    ASSERT_EQ(dialog.shown, 1);
    EXPECT_EQ(dialog.opened.compressor, FOUR_CHAR("mp4a"));
}

TEST_F(FormatTabTest, CancelledDialogDuringAChangeLeavesTheFormatWithoutSettings) {
    dialog.accept = false;
    session.setAudioSettings(nullptr, "mov");
    tab.changeFileFormat(SRFormatTab::kMovie);
    EXPECT_EQ(session.fileFormat(), "mov");
    EXPECT_EQ(session.audioSettingsForFormat("mov"), nullptr);
    EXPECT_EQ(session.audioSettingsRecord().format, FOUR_CHAR("mp4a"));
}

TEST_F(FormatTabTest, UnknownTagChangesNothing) {
    tab.changeFileFormat(9);
    EXPECT_EQ(session.fileFormat(), "aiff");
    EXPECT_EQ(refreshes, 0);
}

TEST_F(FormatTabTest, ChangeWithoutInterfaceLeavesBookmarkableAndShowsNoDialog) {
    session.setBookmarkable(true);
    SRFormatTab::changeFileFormatNoGUI(session, 1);
    EXPECT_EQ(session.fileFormat(), "mpeg4");
    EXPECT_TRUE(session.bookmarkable());
    EXPECT_EQ(dialog.shown, 0);
    SRFormatTab::changeFileFormatNoGUI(session, 4);
    EXPECT_EQ(session.fileFormat(), "mpeg4");
}

TEST_F(FormatTabTest, DisplayShowsCompressorSettingsAndTheItem) {
    const auto shown = tab.updateFormatTab();
    EXPECT_EQ(shown.compressorName, session.getCompressorName());
    EXPECT_EQ(shown.settingsText, session.getSettingsString());
    EXPECT_EQ(shown.selectedTag, SRFormatTab::kAIFF);
    session.setFileFormat(std::string("wav"));
    EXPECT_FALSE(tab.updateFormatTab().selectedTag.has_value());
}

TEST_F(FormatTabTest, SettingsButtonKeepsTheContainerWhenCancelled) {
    QTAtomContainer held = session.audioSettingsForFormat("aiff");
    dialog.accept = false;
    tab.soundSettingsClicked();
    EXPECT_EQ(session.audioSettingsForFormat("aiff"), held);
    EXPECT_EQ(refreshes, 1);
}

TEST_F(FormatTabTest, SettingsButtonStoresTheAcceptedChoice) {
    dialog.pick = FOUR_CHAR("raw ");
    tab.soundSettingsClicked();
    AudioSettings record;
    SRUtils::getSettings(&record, nullptr, session.audioSettingsForFormat("aiff"));
    EXPECT_EQ(record.format, FOUR_CHAR("raw "));
    ASSERT_FALSE(dialog.offered.empty());
    EXPECT_EQ(dialog.offered.front(), FOUR_CHAR("raw ")) << "the AIFF dialog offers raw first";
}

// The encoder takes its bit rate from the session's record: an AAC bit rate chosen in the dialog
// lands there, from the settings button and from the dialog a format change opens; a cancelled
// dialog leaves the record's.
TEST_F(FormatTabTest, TheDialogsAACBitRateReachesTheRecord) {
    session.setFileFormat("mpeg4");
    dialog.bitRate = 256000;
    tab.soundSettingsClicked();
    EXPECT_EQ(session.audioSettingsRecord().bitRate, 256u);
    EXPECT_EQ(SoundCompression_BitRate(session.audioSettingsForFormat("mpeg4")), 256u);

    dialog.bitRate = 96000;
    dialog.accept = false;
    tab.soundSettingsClicked();
    EXPECT_EQ(session.audioSettingsRecord().bitRate, 256u);

    session.setFileFormat("aiff");
    session.setAudioSettings(nullptr, "mov");
    dialog.accept = true;
    tab.changeFileFormat(SRFormatTab::kMovie);
    EXPECT_EQ(dialog.opened.bitRate, 128000u) << "the codec's own: 64 kbit/s per channel";
    EXPECT_EQ(session.audioSettingsRecord().bitRate, 96u);
}

class ScriptedMp3Dialog : public SRMP3SettingsDialog {
public:
    explicit ScriptedMp3Dialog(bool ok) : mOk(ok) {}
    bool getSettings(AudioSettings& s) override {
        if (mOk)
            s.bitRate = 256;
        return mOk;
    }

private:
    bool mOk;
};

TEST_F(FormatTabTest, Mp3SettingsAreWrittenOnlyOnOk) {
    for (bool ok : {false, true}) {
        SCOPED_TRACE(ok);
        tab.changeFileFormat(SRFormatTab::kMP3);
        session.setCookie(someCookie());
        tab.setMP3DialogFactory([ok] { return std::make_unique<ScriptedMp3Dialog>(ok); });
        SRFormatTab fresh{[] {}};
        fresh.setSession(&session);
        fresh.setMP3DialogFactory([ok] { return std::make_unique<ScriptedMp3Dialog>(ok); });
        fresh.soundSettingsClicked();
        EXPECT_EQ(session.audioSettingsRecord().bitRate, ok ? 256u : 128u);
        EXPECT_EQ(session.cookie() == nullptr, ok);
        EXPECT_EQ(dialog.shown, 0);
    }
}

std::vector<OSType> build(Handle (*builder)()) {
    Handle list = builder();
    if (list == nullptr)
        return {};
    auto out = subtypes(list);
    DisposeHandle(list);
    return out;
}

TEST(CompressorLists, EachFormatOffersWhatSuitsIt) {
    const auto movie = build(SoundCompression_MovieCompressors);
    const auto mpeg4 = build(SoundCompression_MPEG4Compressors);
    const auto aiff = build(SoundCompression_AIFFCompressors);
    ASSERT_FALSE(movie.empty());
    EXPECT_EQ(std::count(movie.begin(), movie.end(), FOUR_CHAR("QDM2")), 0);
    EXPECT_NE(std::count(movie.begin(), movie.end(), FOUR_CHAR("mp4a")), 0);
    EXPECT_EQ(mpeg4, std::vector<OSType>{FOUR_CHAR("mp4a")});
    std::vector<OSType> expectedAiff{FOUR_CHAR("raw ")};
    std::copy_if(movie.begin(), movie.end(), std::back_inserter(expectedAiff),
                 [](OSType t) { return t != FOUR_CHAR("raw "); });
    EXPECT_EQ(aiff, expectedAiff) << "raw first, then the rest of the movie's list";
    for (const auto* list : {&movie, &aiff})
        for (OSType t : *list)
            EXPECT_EQ(std::count(list->begin(), list->end(), t), 1) << "listed twice: " << t;
}

TEST_F(FormatTabTest, RequestAnswersCancelledAndKeepsTheContainer) {
    dialog.accept = false;
    QTAtomContainer container = nullptr;
    QTNewAtomContainer(&container);
    QTAtomContainer passed = container;
    EXPECT_EQ(SoundCompression_RequestSettings(&container, kSRSettingsKindMPEG4), -128);
    EXPECT_EQ(container, passed);
    QTDisposeAtomContainer(container);
}

TEST_F(FormatTabTest, RequestHandsBackANewContainerOnAcceptance) {
    QTAtomContainer container = nullptr;
    EXPECT_EQ(SoundCompression_RequestSettings(&container, kSRSettingsKindMPEG4), noErr);
    ASSERT_NE(container, nullptr);
    for (OSType t : dialog.offered)
        EXPECT_EQ(t, FOUR_CHAR("mp4a"));
    AudioSettings record;
    SRUtils::getSettings(&record, nullptr, container);
    EXPECT_EQ(record.format, FOUR_CHAR("mp4a")) << "seeded with the MPEG-4 defaults";
    QTDisposeAtomContainer(container);
}

} // namespace
