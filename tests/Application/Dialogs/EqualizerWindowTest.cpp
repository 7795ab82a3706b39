#include "Application/Dialogs/SREqualizerController.h"

#include "Foundation/Value.h"
#include "tests/platform/AppKit/AppKitTestSupport.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStandardItemModel>
#include <gtest/gtest.h>

namespace {

class SREqualizerControllerTest : public ::testing::Test, protected AppFixtureBase {
protected:
    Foundation::UserDefaults defaults{"test.eqwindow"};
    SREqualizerController eq{defaults};
};

TEST_F(SREqualizerControllerTest, TheControlsShowThePresetAndFollowTheUser) {
    ASSERT_EQ(eq.sliders().size(), 10u);
    eq.loadPresetWithName("Loudness", false);
    EXPECT_NEAR(eq.sliders()[0]->floatValue(), 2.5f, 0.01);
    EXPECT_NEAR(eq.sliders()[7]->floatValue(), -2.0f, 0.01);
    EXPECT_EQ(eq.presetsPopup().titleOfSelectedItem(), "Loudness");
    EXPECT_FALSE(eq.deleteButton().buttonEnabled());
    auto* items = qobject_cast<QStandardItemModel*>(eq.presetsPopup().qtCombo()->model());
    ASSERT_NE(items, nullptr);
    EXPECT_FALSE(items->item(1)->isEnabled()) << "separators cannot be chosen";

    eq.sliders()[2]->setFloatValue(3.0f);
    eq.model().adjustSlider(2, eq.sliders()[2]->floatValue());
    EXPECT_EQ(eq.presetsPopup().indexOfSelectedItem(), 0);

    eq.enabledCheckBox().performClick();
    EXPECT_TRUE(eq.eqEnabled());
    eq.setPlayThruEnabled(false);
    EXPECT_FALSE(eq.playThruButton().buttonEnabled());
}

// The pop-up's separators are lines, not items that look like choices: every item that can be
// chosen names the manual settings or a preset.
TEST_F(SREqualizerControllerTest, ThePresetPopUpOffersOnlyPresets) {
    AppKit::PopUpButton& popup = eq.presetsPopup();
    auto* items = qobject_cast<QStandardItemModel*>(popup.qtCombo()->model());
    ASSERT_NE(items, nullptr);
    int separators = 0;
    for (int i = 0; i < popup.numberOfItems(); ++i) {
        const bool enabled = items->item(i)->isEnabled();
        if (popup.isSeparator(i)) {
            ++separators;
            EXPECT_FALSE(enabled) << i;
            EXPECT_EQ(popup.itemTitle(i), "") << i;
        } else {
            EXPECT_TRUE(enabled) << i;
            EXPECT_NE(popup.itemTitle(i).find_first_of("abcdefghijklmnopqrstuvwxyz"),
                      std::string::npos)
                << "item " << i << " is titled '" << popup.itemTitle(i) << "'";
        }
    }
    EXPECT_EQ(separators, 2) << "the fixed one and the one before the built-in presets";
    EXPECT_TRUE(popup.isSeparator(1));
}

TEST_F(SREqualizerControllerTest, TheNamingSheetStoresANewPresetUnderTheTypedName) {
    eq.show();
    eq.newEQPreset();
    EXPECT_FALSE(eq.newPresetOkayButton().isEnabled());
    auto* edit = qobject_cast<QLineEdit*>(eq.newPresetNameField().qtWidget());
    ASSERT_NE(edit, nullptr);
    for (char c : std::string("Mine")) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(QChar(c)));
        QApplication::sendEvent(edit, &press);
    }
    EXPECT_TRUE(eq.newPresetOkayButton().isEnabled());
    eq.newEQOkay();
    EXPECT_EQ(eq.selectedPreset(), "Mine");
    EXPECT_EQ(eq.presetsPopup().itemTitle(2), "Mine");
    EXPECT_TRUE(eq.deleteButton().buttonEnabled());
    EXPECT_TRUE(defaults.dictionaryForKey(kSREqualizerCustomPresets)->contains("Mine"));
}

TEST_F(SREqualizerControllerTest, ThePanelGoesBackIntoItsWindowWhenShown) {
    AppKit::Window other(AppKit::Rect(0, 0, 400, 300), AppKit::kTitledWindowMask);
    eq.mainView()->removeFromSuperview();
    other.contentView()->addSubview(eq.mainView());
    eq.show();
    EXPECT_EQ(eq.mainView()->window(), &eq.window());
    EXPECT_TRUE(eq.window().isVisible());
}

} // namespace
