#include "QuickTime/StandardCompression.h"
#include "QuickTime/SoundComponents.h"
#include "QuickTime/SoundCompressionDialog.h"

#include "TestSupport.h"

#include <functional>
#include <gtest/gtest.h>

namespace {

using qttest::PrintTo;

// A presenter that lets the test act as the user.
class ScriptedDialog : public SoundCompressionDialogPresenter {
public:
    explicit ScriptedDialog(std::function<bool(SoundCompressionDialogModel&)> user)
        : mUser(std::move(user)) {
        SoundCompressionDialog_SetPresenter(this);
    }
    ~ScriptedDialog() override { SoundCompressionDialog_SetPresenter(nullptr); }
    bool runModal(SoundCompressionDialogModel& model) override {
        offered.clear();
        for (const auto& c : model.compressors())
            offered.push_back(qttest::fourCC(c.subtype));
        return mUser(model);
    }
    std::vector<std::string> offered;

private:
    std::function<bool(SoundCompressionDialogModel&)> mUser;
};

class StandardCompressionTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(
            OpenADefaultComponent(StandardCompressionType, StandardCompressionSubTypeSound, &sc),
            noErr);
    }
    void TearDown() override { CloseComponent(sc); }

    void set(OSType selector, auto value) { ASSERT_EQ(SCSetInfo(sc, selector, &value), noErr); }
    template <class T> T get(ComponentInstance ci, OSType selector) {
        T value{};
        EXPECT_EQ(SCGetInfo(ci, selector, &value), noErr);
        return value;
    }
    void setCompressorList(std::vector<OSType> list) {
        Handle h = qttest::handleWith(list.data(), list.size() * sizeof(OSType));
        ASSERT_EQ(SCSetInfo(sc, scCompressionListType, &h), noErr);
        DisposeHandle(h);
    }
    ComponentInstance sc = nullptr;
};

TEST_F(StandardCompressionTest, SettingsTravelThroughAContainerIntoAnotherComponent) {
    set(scSoundSampleRateType, UnsignedFixed(0xAC440000));
    set(scSoundSampleSizeAltType, short(16));
    set(scSoundChannelCountType, short(1));
    set(scSoundCompressionType, kMPEG4AudioFormat);
    set(scSoundVBRCompressionOK, Boolean(1));
    std::uint8_t cookieBytes[] = {0x12, 0x10};
    Handle cookie = qttest::handleWith(cookieBytes, 2);
    set(scCodecSettingsType, cookie);
    DisposeHandle(cookie);

    QTAtomContainer settings = nullptr;
    ASSERT_EQ(SCGetSettingsAsAtomContainer(sc, &settings), noErr);
    // The compression type is stored as four big-endian bytes, whatever the host order.
    QTAtom ssct = QTFindChildByIndex(settings, 0, QTAtomType(scSoundCompressionType), 1, nullptr);
    char bytes[4];
    long actual = 0;
    ASSERT_EQ(QTCopyAtomDataToPtr(settings, ssct, false, 4, bytes, &actual), noErr);
    EXPECT_EQ(std::string(bytes, 4), "mp4a");

    ComponentInstance other = nullptr;
    ASSERT_EQ(
        OpenADefaultComponent(StandardCompressionType, StandardCompressionSubTypeSound, &other),
        noErr);
    ASSERT_EQ(SCSetSettingsFromAtomContainer(other, settings), noErr);
    EXPECT_EQ(get<OSType>(other, scSoundCompressionType), kMPEG4AudioFormat);
    EXPECT_EQ(get<UnsignedFixed>(other, scSoundSampleRateType), 0xAC440000u);
    EXPECT_EQ(get<short>(other, scSoundSampleSizeType), 16);
    EXPECT_EQ(get<short>(other, scSoundChannelCountType), 1);
    EXPECT_EQ(get<Boolean>(other, scSoundVBRCompressionOK), 1);
    EXPECT_EQ(get<Boolean>(other, scSoundSampleRateChangeOK), 0);
    Handle back = get<Handle>(other, scCodecSettingsType);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(std::vector<std::uint8_t>(*back, *back + GetHandleSize(back)),
              (std::vector<std::uint8_t>{0x12, 0x10}));
    DisposeHandle(back);
    CloseComponent(other);
    QTDisposeAtomContainer(settings);
}

TEST_F(StandardCompressionTest, NoCodecSettingsReadBackAsNone) {
    set(scCodecSettingsType, Handle(nullptr));
    QTAtomContainer settings = nullptr;
    ASSERT_EQ(SCGetSettingsAsAtomContainer(sc, &settings), noErr);
    EXPECT_EQ(QTFindChildByIndex(settings, 0, QTAtomType(scCodecSettingsType), 1, nullptr), 0);
    ASSERT_EQ(SCSetSettingsFromAtomContainer(sc, settings), noErr);
    EXPECT_EQ(get<Handle>(sc, scCodecSettingsType), nullptr);
    QTDisposeAtomContainer(settings);
}

TEST_F(StandardCompressionTest, ADamagedContainerChangesNothing) {
    set(scSoundCompressionType, kIMACompression);
    std::vector<std::uint8_t> junk(40, 0xFF);
    Handle h = qttest::handleWith(junk);
    EXPECT_EQ(SCSetSettingsFromAtomContainer(sc, h), invalidAtomContainerErr);
    EXPECT_EQ(get<OSType>(sc, scSoundCompressionType), kIMACompression);
    DisposeHandle(h);
}

TEST_F(StandardCompressionTest, UnknownSelectorsAreRefused) {
    short v = 0;
    EXPECT_EQ(SCSetInfo(sc, FOUR_CHAR("zzzz"), &v), badComponentSelector);
    EXPECT_EQ(SCGetInfo(sc, FOUR_CHAR("zzzz"), &v), badComponentSelector);
}

TEST_F(StandardCompressionTest, TheHeadlessDialogAcceptsTheSettingsAsTheyAre) {
    set(scSoundCompressionType, kIMACompression);
    set(scSoundChannelCountType, short(1));
    EXPECT_EQ(SCRequestImmediateSettings(sc), noErr);
    EXPECT_EQ(get<OSType>(sc, scSoundCompressionType), kIMACompression);
    EXPECT_EQ(get<short>(sc, scSoundChannelCountType), 1);
}

TEST_F(StandardCompressionTest, CancellingTheDialogKeepsTheSettings) {
    set(scSoundCompressionType, kIMACompression);
    ScriptedDialog user([](SoundCompressionDialogModel& m) {
        m.selectCompressor(kULawCompression);
        return false;
    });
    EXPECT_EQ(SCRequestImmediateSettings(sc), scUserCancelled);
    EXPECT_EQ(get<OSType>(sc, scSoundCompressionType), kIMACompression);
}

TEST_F(StandardCompressionTest, TheUsersChoiceBecomesTheSettingsWithACookieForAAC) {
    set(scSoundCompressionType, kIMACompression);
    ScriptedDialog user([](SoundCompressionDialogModel& m) {
        return m.selectCompressor(kMPEG4AudioFormat) && m.selectChannels(1) &&
               m.selectSampleRate(UnsignedFixed(22050) << 16);
    });
    ASSERT_EQ(SCRequestImmediateSettings(sc), noErr);
    EXPECT_EQ(get<OSType>(sc, scSoundCompressionType), kMPEG4AudioFormat);
    EXPECT_EQ(get<short>(sc, scSoundChannelCountType), 1);
    EXPECT_EQ(get<UnsignedFixed>(sc, scSoundSampleRateType), UnsignedFixed(22050) << 16);
    Handle cookie = get<Handle>(sc, scCodecSettingsType);
    ASSERT_NE(cookie, nullptr);
    EXPECT_EQ(std::uint8_t((*cookie)[0]), 0x13);
    EXPECT_EQ(std::uint8_t((*cookie)[1]), 0x88);
    DisposeHandle(cookie);
}

// A bit rate chosen for AAC travels through the container; a compressor without one drops it.
TEST_F(StandardCompressionTest, TheAACBitRateChosenTravelsThroughTheContainer) {
    set(scSoundCompressionType, kMPEG4AudioFormat);
    ScriptedDialog user([](SoundCompressionDialogModel& m) { return m.selectBitRate(192000); });
    ASSERT_EQ(SCRequestImmediateSettings(sc), noErr);
    QTAtomContainer container = nullptr;
    ASSERT_EQ(SCGetSettingsAsAtomContainer(sc, &container), noErr);
    ComponentInstance other = nullptr;
    ASSERT_EQ(
        OpenADefaultComponent(StandardCompressionType, StandardCompressionSubTypeSound, &other),
        noErr);
    ASSERT_EQ(SCSetSettingsFromAtomContainer(other, container), noErr);
    EXPECT_EQ(get<std::uint32_t>(other, scSoundBitRateType), 192000u);
    CloseComponent(other);
    QTDisposeAtomContainer(container);

    ScriptedDialog ima([](SoundCompressionDialogModel& m) {
        return m.selectCompressor(kIMACompression) && !m.selectBitRate(192000);
    });
    ASSERT_EQ(SCRequestImmediateSettings(sc), noErr);
    EXPECT_EQ(get<std::uint32_t>(sc, scSoundBitRateType), 0u);
}

// The compressor list decides what the dialog offers, in the list's order.
struct OfferCase {
    const char* name;
    std::vector<OSType> list;
    std::vector<std::string> offered;
};

class DialogOfferTest : public StandardCompressionTest,
                        public ::testing::WithParamInterface<OfferCase> {};

TEST_P(DialogOfferTest, OffersTheListedCompressors) {
    if (!GetParam().list.empty())
        setCompressorList(GetParam().list);
    ScriptedDialog user([](SoundCompressionDialogModel&) { return true; });
    ASSERT_EQ(SCRequestImmediateSettings(sc), noErr);
    EXPECT_EQ(user.offered, GetParam().offered);
}

INSTANTIATE_TEST_SUITE_P(Lists, DialogOfferTest,
                         ::testing::Values(OfferCase{"NoListOffersAll",
                                                     {},
                                                     {"raw ", "twos", "sowt", "ima4", "ulaw",
                                                      "alaw", "mp4a", "QDM2"}},
                                           OfferCase{"MPEG4", {kMPEG4AudioFormat}, {"mp4a"}},
                                           OfferCase{"AIFFWithRawFirst",
                                                     {kOffsetBinary, kTwosComplement,
                                                      kIMACompression, FOUR_CHAR("gone")},
                                                     {"raw ", "twos", "ima4"}}),
                         [](const auto& info) { return std::string(info.param.name); });

// What the dialog model lets the user pick.
TEST(SoundCompressionDialogModelTest, ChoosingACompressorMovesSizeAndRateToOnesItTakes) {
    SoundCompressionDialogModel model(
        {{kTwosComplement, "twos"}, {kOffsetBinary, "raw"}, {kIMACompression, "ima4"}},
        {kTwosComplement, UnsignedFixed(44000) << 16, 24, 2});
    EXPECT_EQ(model.choice().sampleRate, UnsignedFixed(44100) << 16); // nearest offered
    EXPECT_EQ(model.choice().sampleSize, 24);
    ASSERT_TRUE(model.selectCompressor(kOffsetBinary));
    EXPECT_EQ(model.sampleSizes(), std::vector<short>{8});
    EXPECT_EQ(model.choice().sampleSize, 8);
    ASSERT_TRUE(model.selectCompressor(kIMACompression));
    EXPECT_EQ(model.choice().sampleSize, 16);
    EXPECT_FALSE(model.selectSampleSize(8));
    EXPECT_FALSE(model.selectCompressor(kMPEG4AudioFormat)); // not offered
    EXPECT_FALSE(model.selectSampleRate(12345u << 16));
    EXPECT_FALSE(model.selectChannels(3));
    EXPECT_EQ(model.choice().compressor, kIMACompression);
}

TEST(SoundCompressionDialogModelTest, AChoiceOutsideTheListStartsAtTheFirstOffered) {
    SoundCompressionDialogModel model({{kMPEG4AudioFormat, "AAC"}},
                                      {kIMACompression, UnsignedFixed(44100) << 16, 16, 2});
    EXPECT_EQ(model.choice().compressor, kMPEG4AudioFormat);
}

} // namespace
