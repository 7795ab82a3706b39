// The sound-compression dialog on the offscreen display: what its pop-ups offer, that choices
// reach the model, and that OK and Cancel reach the caller of the format tab's request.

#include "Sessions/Editor/SRSoundCompressionDialogWidget.h"
#include "tests/platform/AppKit/AppKitTestSupport.h"
#include "Sessions/Editor/SoundCompression.h"
#include "Utils/SRUtils.h"

#include <QComboBox>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

class SoundDialogTest : public AppFixtureBase, public ::testing::Test {
protected:
    void SetUp() override { SRSoundCompressionPresenter_Install(); }
    void TearDown() override { SoundCompressionDialog_SetPresenter(nullptr); }

    static SoundCompressionDialogModel model() {
        return SoundCompressionDialogModel(
            {{FOUR_CHAR("raw "), "8-bit"}, {FOUR_CHAR("ima4"), "IMA 4:1"}},
            {FOUR_CHAR("ima4"), 44100u << 16, 16, 2});
    }
};

int indexOf(QComboBox* popUp, const QString& title) {
    return popUp->findText(title);
}

TEST_F(SoundDialogTest, ShowsTheChoiceAndWritesChangesIntoTheModel) {
    auto m = model();
    SRSoundCompressionDialogWidget dialog(m);
    EXPECT_EQ(dialog.compressorPopUp()->count(), 2);
    EXPECT_EQ(dialog.compressorPopUp()->currentText(), "IMA 4:1");
    EXPECT_EQ(dialog.channelsPopUp()->currentText(), "Stereo");
    EXPECT_GE(dialog.ratePopUp()->count(), 1);
    const int mono = indexOf(dialog.channelsPopUp(), "Mono");
    ASSERT_GE(mono, 0);
    dialog.channelsPopUp()->setCurrentIndex(mono);
    EXPECT_EQ(m.choice().channels, 1);
    dialog.compressorPopUp()->setCurrentIndex(indexOf(dialog.compressorPopUp(), "8-bit"));
    EXPECT_EQ(m.choice().compressor, FOUR_CHAR("raw "));
    EXPECT_EQ(dialog.sizePopUp()->currentText(), QString::number(m.choice().sampleSize) + " bit")
        << "the pop-ups follow the new compressor";
}

// The bit rate is offered only for AAC, starting at the codec's own for the channels.
TEST_F(SoundDialogTest, OffersABitRateOnlyForAAC) {
    SoundCompressionDialogModel m({{FOUR_CHAR("ima4"), "IMA 4:1"}, {FOUR_CHAR("mp4a"), "AAC"}},
                                  {FOUR_CHAR("ima4"), 44100u << 16, 16, 2});
    SRSoundCompressionDialogWidget dialog(m);
    dialog.show();
    EXPECT_FALSE(dialog.bitRatePopUp()->isVisible());
    dialog.compressorPopUp()->setCurrentIndex(indexOf(dialog.compressorPopUp(), "AAC"));
    EXPECT_TRUE(dialog.bitRatePopUp()->isVisible());
    EXPECT_EQ(dialog.bitRatePopUp()->currentText(), "128 kbps");
    dialog.bitRatePopUp()->setCurrentIndex(indexOf(dialog.bitRatePopUp(), "256 kbps"));
    EXPECT_EQ(m.choice().bitRate, 256000u);
    dialog.compressorPopUp()->setCurrentIndex(indexOf(dialog.compressorPopUp(), "IMA 4:1"));
    EXPECT_FALSE(dialog.bitRatePopUp()->isVisible());
    EXPECT_EQ(m.choice().bitRate, 0u);
}

TEST_F(SoundDialogTest, OkAndCancelAnswerTheModalRun) {
    for (bool ok : {true, false}) {
        auto m = model();
        whenModal([ok](QWidget* modal) {
            auto* dialog = dynamic_cast<SRSoundCompressionDialogWidget*>(modal);
            ASSERT_NE(dialog, nullptr);
            (ok ? dialog->okButton() : dialog->cancelButton())->click();
        });
        EXPECT_EQ(SoundCompressionDialog_Presenter().runModal(m), ok);
    }
}

TEST_F(SoundDialogTest, CancelInTheDialogLeavesTheSessionsContainer) {
    whenModal([](QWidget* modal) {
        static_cast<SRSoundCompressionDialogWidget*>(modal)->cancelButton()->click();
    });
    QTAtomContainer container = SRUtils::getQTAtomDefaults(kSRSettingsKindAIFF);
    QTAtomContainer before = container;
    EXPECT_EQ(SoundCompression_RequestSettings(&container, kSRSettingsKindAIFF), -128);
    EXPECT_EQ(container, before);
    QTDisposeAtomContainer(container);
}

} // namespace
