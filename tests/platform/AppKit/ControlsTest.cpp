#include "AppKitTestSupport.h"

#include "AppKit/Button.h"
#include "AppKit/PopUpButton.h"
#include "AppKit/Slider.h"
#include "AppKit/TabView.h"
#include "AppKit/TextField.h"
#include "Foundation/Value.h"

#include <QComboBox>
#include <QRadioButton>
#include <gtest/gtest.h>

using namespace AppKit;

namespace {

class ControlsTest : public testing::Test, protected AppFixtureBase {};

TEST_F(ControlsTest, CheckBoxClicksToggleTheStateAndRunTheAction) {
    Button box(Rect(0, 0, 100, 20), Button::Type::Switch);
    std::vector<int> states;
    box.setAction([&](Button& b) { states.push_back(b.state()); });
    box.performClick();
    box.performClick();
    EXPECT_EQ(states, (std::vector<int>{kOnState, kOffState}));
    box.setAllowsMixedState(true);
    box.setState(kMixedState);
    EXPECT_EQ(box.state(), kMixedState);
    box.setControlEnabled(false);
    box.performClick();
    EXPECT_EQ(states.size(), 2u) << "a disabled button acted";
}

TEST_F(ControlsTest, RadioCellIsDrawnAsARadioButtonAndItsOwnerKeepsItOn) {
    Button cell(Rect(0, 0, 100, 20), Button::Type::Radio);
    ASSERT_NE(cell.findChild<QRadioButton*>(), nullptr) << "a radio cell is not drawn as one";
    std::vector<int> states;
    // As a radio group's owner does: the clicked cell is the chosen one, and stays on.
    cell.setAction([&](Button& b) {
        states.push_back(b.state());
        b.setState(kOnState);
    });
    cell.performClick();
    cell.performClick();
    EXPECT_EQ(states, (std::vector<int>{kOnState, kOffState}));
    EXPECT_EQ(cell.state(), kOnState);
    EXPECT_TRUE(cell.findChild<QRadioButton*>()->isChecked());
}

TEST_F(ControlsTest, PopUpItemsCarryRepresentedObjectsAndTheChoiceRunsTheAction) {
    PopUpButton popup(Rect(0, 0, 200, 24));
    popup.addItem("Default Device", Foundation::Dictionary{{"AudioDeviceUID", "Default Device"},
                                                           {"AudioDeviceSourceID", 0}});
    popup.addItem("USB Output", Foundation::Dictionary{{"AudioDeviceUID", "usb-1"}});
    popup.addItem("Other", {}, -1);
    std::vector<std::string> chosen;
    popup.setAction([&](PopUpButton& p) {
        chosen.push_back(*p.representedObject(p.indexOfSelectedItem())
                              .dictionary()
                              ->find("AudioDeviceUID")
                              ->string());
    });
    popup.qtCombo()->setCurrentIndex(1);
    emit popup.qtCombo()->activated(1);
    EXPECT_EQ(chosen, std::vector<std::string>{"usb-1"});
    EXPECT_EQ(popup.tag(2), -1);
    EXPECT_TRUE(popup.representedObject(7).isNull());
    popup.removeItemAtIndex(0);
    EXPECT_EQ(popup.itemTitle(0), "USB Output");
    EXPECT_EQ(popup.indexOfItemWithTitle("Other"), 1);
    popup.selectItemAtIndex(9);
    EXPECT_EQ(popup.indexOfSelectedItem(), -1);
}

TEST_F(ControlsTest, SliderKeepsItsRangeAndOnlyTheUsersMovesAct) {
    Slider band(Rect(0, 0, 20, 100), -5, 5, true);
    int acted = 0;
    band.setAction([&](Slider&) { ++acted; });
    band.setFloatValue(2.2f);
    EXPECT_NEAR(band.floatValue(), 2.2f, 0.01f);
    band.setFloatValue(9);
    EXPECT_FLOAT_EQ(band.floatValue(), 5);
    EXPECT_EQ(acted, 0);
    band.qtSlider()->triggerAction(QAbstractSlider::SliderToMinimum);
    EXPECT_FLOAT_EQ(band.floatValue(), -5);
    EXPECT_EQ(acted, 1);
}

TEST_F(ControlsTest, LabelsAndEditableFieldsKeepTheirText) {
    TextField label(Rect(0, 0, 200, 30), false);
    label.setStringValue("Re-install %@ in order to record");
    EXPECT_EQ(label.stringValue(), "Re-install %@ in order to record");
    label.setEditable(true);
    EXPECT_TRUE(label.isEditable());
    EXPECT_EQ(label.stringValue(), "Re-install %@ in order to record");
    label.setTextColor(Color{0, 0, 0, 0.5f});
    EXPECT_EQ(label.textColor().alpha, 0.5f);
}

TEST_F(ControlsTest, TabsAreFoundByIdentifierAfterInsertingAndRemoving) {
    TabView tabs(Rect(0, 0, 400, 300));
    for (const char* id : {"SOURCE", "SAVING", "FORMAT", "EFFECTS", "PROCESSING"}) {
        tabs.addTab(id, id, new View(Rect(0, 0, 400, 280)));
    }
    tabs.removeTabAtIndex(4);
    auto* general = new View(Rect(0, 0, 400, 280));
    tabs.insertTab("GENERAL", "General", general, 0);
    tabs.selectTabAtIndex(0);
    EXPECT_EQ(tabs.numberOfTabs(), 5);
    EXPECT_EQ(tabs.identifierAtIndex(0), "GENERAL");
    EXPECT_EQ(tabs.viewAtIndex(0), general);
    EXPECT_EQ(tabs.indexOfTabWithIdentifier("EFFECTS"), 4);
    EXPECT_EQ(tabs.indexOfTabWithIdentifier("PROCESSING"), -1);
    EXPECT_EQ(tabs.indexOfSelectedTab(), 0);
}

} // namespace
