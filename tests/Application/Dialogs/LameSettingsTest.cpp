#include "Application/Dialogs/SRLameSettingsController.h"

#include "AppKit/Screen.h"
#include "tests/platform/AppKit/AppKitTestSupport.h"

#include <gtest/gtest.h>

namespace {

// The record of a newly made session.
AudioSettings newSessionRecord() {
    AudioSettings s;
    s.format = 0x696d6134; // 'ima4'
    s.numChannels = 2;
    s.sampleSize = 0;
    s.sampleRate = 44100u << 16;
    s.bitRate = 128;
    s.encoderQuality = 5;
    s.encodingType = 2;
    return s;
}

int indexOfTag(const SRLameSettingsModel::Control& control, int tag) {
    for (std::size_t i = 0; i < control.choices.size(); ++i) {
        if (control.choices[i].tag == tag) {
            return int(i);
        }
    }
    return -1;
}

TEST(SRLameSettingsModelTest, ANewSessionsRecordSelectsItsValuesAndKeepsTheLayoutsSampleSize) {
    SRLameSettingsModel model;
    const int layoutSampleSize = model.sampleSize.selectedTag();
    model.begin(newSessionRecord());
    model.beginOptions();
    EXPECT_EQ(model.channels.selectedTag(), 2);
    EXPECT_EQ(model.sampleRate.selectedTag(), 44100);
    EXPECT_EQ(model.bitRate.selectedTag(), 128);
    EXPECT_EQ(model.encoderQuality.selectedTag(), 5);
    EXPECT_EQ(model.encodingType.selectedTag(), 2);
    model.okay();
    AudioSettings out = model.result();
    EXPECT_EQ(out.sampleSize, layoutSampleSize) << "no cell carries 0";
    EXPECT_EQ(out.sampleRate, 44100u * 65536u);
    EXPECT_EQ(out.format, 0x696d6134u);
}

TEST(SRLameSettingsModelTest, ValuesWithoutAChoiceLeaveAPopUpEmptyAndStoreZero) {
    SRLameSettingsModel model;
    AudioSettings odd = newSessionRecord();
    odd.sampleRate = 12345u << 16;
    odd.bitRate = 129;
    model.begin(odd);
    model.beginOptions();
    EXPECT_EQ(model.sampleRate.selected, -1);
    EXPECT_EQ(model.bitRate.selected, -1);
    model.optionsOkay();
    model.okay();
    EXPECT_EQ(model.result().sampleRate, 0u);
    EXPECT_EQ(model.result().bitRate, 0u);
    EXPECT_EQ(model.result().encoderQuality, 5u);
}

TEST(SRLameSettingsModelTest, CancelGivesBackTheRecordAsItCame) {
    SRLameSettingsModel model;
    model.begin(newSessionRecord());
    model.beginOptions();
    model.bitRate.selected = indexOfTag(model.bitRate, 320);
    model.optionsOkay();
    model.cancel();
    EXPECT_EQ(model.result(), newSessionRecord());
    EXPECT_FALSE(model.okayed());
}

// The dialog run through its windows, the buttons pressed inside the modal runs.
class SRLameSettingsControllerTest : public ::testing::Test, protected AppFixtureBase {
protected:
    SRLameSettingsController controller;
};

TEST_F(SRLameSettingsControllerTest, OptionsCancelKeepsEarlierChoicesAndMainOkReturnsThem) {
    AudioSettings settings = newSessionRecord();
    whenModal([&](QWidget*) {
        EXPECT_EQ(
            controller.sampleRatePopUp().tag(controller.sampleRatePopUp().indexOfSelectedItem()),
            44100);
        EXPECT_EQ(controller.channelsRadio()[1]->state(), AppKit::kOnState);
        controller.channelsRadio()[0]->performClick(); // mono
        whenModal([&](QWidget*) {
            auto& popup = controller.bitRatePopUp();
            EXPECT_EQ(popup.tag(popup.indexOfSelectedItem()), 128);
            controller.encodingTypePopUp().selectItemAtIndex(0);
            controller.bitRatePopUp().selectItemAtIndex(popup.indexOfItemWithTitle("192 kbit/s"));
            controller.optionsOkay();
            whenModal([&](QWidget*) {
                controller.bitRatePopUp().selectItemAtIndex(0);
                controller.optionsCancel();
                whenModal([&](QWidget*) { controller.okay(); });
            });
            controller.showOptions();
        });
        controller.showOptions();
    });
    EXPECT_TRUE(controller.getSettings(&settings));
    EXPECT_EQ(settings.numChannels, 1);
    EXPECT_EQ(settings.bitRate, 192u);
    EXPECT_EQ(settings.encodingType, 0u);
    EXPECT_EQ(settings.sampleRate, 44100u << 16);
    EXPECT_FALSE(controller.mainWindow().isVisible());
    EXPECT_EQ(app->modalDepth(), 0);
}

TEST_F(SRLameSettingsControllerTest, MainCancelAfterOptionsOkReturnsTheRecordUnchanged) {
    AudioSettings settings = newSessionRecord();
    whenModal([&](QWidget*) {
        whenModal([&](QWidget*) {
            controller.bitRatePopUp().selectItemAtIndex(0);
            controller.optionsOkay();
            whenModal([&](QWidget*) { controller.cancel(); });
        });
        controller.showOptions();
    });
    EXPECT_FALSE(controller.getSettings(&settings));
    EXPECT_EQ(settings, newSessionRecord());
}

TEST_F(SRLameSettingsControllerTest, TheDialogOpensOverTheMiddleOfTheScreen) {
    auto screen = AppKit::Screen::mainScreen();
    ASSERT_TRUE(screen);
    controller.mainWindow().setFrameOrigin(AppKit::Point{0, 0});
    AppKit::Rect shown;
    whenModal([&](QWidget*) {
        shown = controller.mainWindow().frame();
        controller.cancel();
    });
    AudioSettings settings = newSessionRecord();
    controller.getSettings(&settings);
    const AppKit::Rect visible = screen->visibleFrame;
    const auto middle = [](const AppKit::Rect& r) {
        return AppKit::Point{r.minX() + r.size.width / 2, r.minY() + r.size.height / 2};
    };
    EXPECT_NEAR(middle(shown).x, middle(visible).x, 1.0);
    EXPECT_NEAR(middle(shown).y, middle(visible).y, 1.0);
}

} // namespace
