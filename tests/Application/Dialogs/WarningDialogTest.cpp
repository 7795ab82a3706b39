#include "Application/Dialogs/SRWarningDialog.h"

#include "tests/platform/AppKit/AppKitTestSupport.h"
#include "Application/Dialogs/SRAboutBoxController.h"
#include "Foundation/Value.h"

#include <gtest/gtest.h>

namespace {

class SRWarningDialogTest : public ::testing::Test, protected AppFixtureBase {
protected:
    // Runs a modal show and presses a button (tick the box first when asked) inside it.
    bool showAndPress(bool okay, bool tick = false) {
        whenModal([&, okay, tick](QWidget*) {
            seenTitle = dialog.titleField()->stringValue();
            seenMessage = dialog.messageField()->stringValue();
            seenCheckBoxTitle = dialog.checkBox()->title();
            if (tick) {
                dialog.checkBox()->performClick();
            }
            (okay ? dialog.okButton() : dialog.cancelButton())->performClick();
        });
        return dialog.showWarningWithTitle("Radio", "Tune carefully.", "Do not show again");
    }
    SRWarningDialog dialog;
    std::string seenTitle, seenMessage, seenCheckBoxTitle;
};

TEST_F(SRWarningDialogTest, ModalShowShowsItsTextsAndAnswersTheButton) {
    EXPECT_TRUE(showAndPress(true));
    EXPECT_EQ(seenTitle, "Radio");
    EXPECT_EQ(seenMessage, "Tune carefully.");
    EXPECT_EQ(seenCheckBoxTitle, "Do not show again");
    EXPECT_FALSE(dialog.window()->isVisible());
    EXPECT_EQ(app->modalDepth(), 0);
    EXPECT_FALSE(showAndPress(false));
    EXPECT_FALSE(dialog.window()->isVisible());
}

TEST_F(SRWarningDialogTest, TheCheckBoxKeepsItsStateBetweenShows) {
    EXPECT_FALSE(dialog.checkBoxState());
    EXPECT_FALSE(showAndPress(false, true));
    EXPECT_TRUE(dialog.checkBoxState());
    dialog.setCheckBox(false);
    EXPECT_TRUE(showAndPress(true));
    EXPECT_TRUE(dialog.checkBoxState());
}

TEST_F(SRWarningDialogTest, ButtonTitlesTakeEffectOnlyOnceTheWindowExists) {
    dialog.setOKTitle("Update");
    dialog.setCancelTitle("Later");
    showAndPress(true);
    EXPECT_EQ(dialog.okButton()->title(), "OK");
    EXPECT_EQ(dialog.cancelButton()->title(), "Cancel");
    dialog.setOKTitle("Update");
    EXPECT_EQ(dialog.okButton()->title(), "Update");
}

TEST_F(SRWarningDialogTest, ModelessShowReturnsAtOnceAndTellsTheDelegateHowItEnded) {
    std::vector<int> codes;
    showAndPress(true);
    dialog.beginWarningWithTitle("New version", "Get it.", "Do not show again",
                                 [&](SRWarningDialog& d, int code) {
                                     EXPECT_EQ(&d, &dialog);
                                     codes.push_back(code);
                                 });
    EXPECT_TRUE(dialog.window()->isVisible());
    EXPECT_EQ(app->modalDepth(), 0);
    EXPECT_EQ(dialog.titleField()->stringValue(), "New version");
    dialog.cancelButton()->performClick();
    EXPECT_EQ(codes, (std::vector<int>{SRWarningDialog::kCancel}));
    EXPECT_FALSE(dialog.window()->isVisible());

    dialog.beginWarningWithTitle("New version", "Get it.", "",
                                 [&](SRWarningDialog&, int code) { codes.push_back(code + 10); });
    dialog.okButton()->performClick();
    EXPECT_EQ(codes, (std::vector<int>{SRWarningDialog::kCancel, SRWarningDialog::kOK + 10}));

    // A modal show drops the delegate: it hears nothing of this ending.
    EXPECT_TRUE(showAndPress(true));
    EXPECT_EQ(codes.size(), 2u);
}

TEST_F(SRWarningDialogTest, TheImageGoesIntoTheImageView) {
    auto image = AppKit::Image::named("NSApplicationIcon");
    dialog.setImage(image);
    showAndPress(true);
    EXPECT_EQ(dialog.imageView()->image(), image);
}

class SRAboutBoxTest : public ::testing::Test, protected AppFixtureBase {};

TEST_F(SRAboutBoxTest, TitleCarriesTheBundleVersionWhenThereIsOne) {
    SRAboutBoxController withVersion(Foundation::Dictionary{{"CFBundleVersion", "2.0"}});
    EXPECT_EQ(withVersion.titleField().stringValue(), "Sonarel Pro 2.0");
    SRAboutBoxController without(Foundation::Dictionary{});
    EXPECT_EQ(without.titleField().stringValue(), "Sonarel Pro");
    SRAboutBoxController ours;
    EXPECT_EQ(ours.titleField().stringValue(), std::string("Sonarel Pro ") + kSRApplicationVersion);
    EXPECT_EQ(ours.linkAddress(), kSRMakerWebAddress);
}

TEST_F(SRAboutBoxTest, ShowingSelectsTheFirstTabAndBringsTheWindowForward) {
    SRAboutBoxController about;
    about.tabView().selectTabAtIndex(1);
    about.showAboutBox();
    EXPECT_EQ(about.tabView().indexOfSelectedTab(), 0);
    EXPECT_TRUE(about.window().isVisible());
}

} // namespace
