// What the window shows on its own when the editor's maker gave no dialog: the radio warning
// with its "Do not show again" box and the missing-player alert, both answered here as the user
// would; and a device plugged in while the editor is open appears in the device pop-up.

#include "EditorWindowFixture.h"

#include "CoreAudio/HALControl.h"
#include "Foundation/RunLoop.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QMessageBox>

#include <gtest/gtest.h>

namespace {

using editor_window_test::EditorWindowFixture;

class DialogsTest : public EditorWindowFixture, public ::testing::Test {
public:
    DialogsTest() {
        // Without these two hooks the window supplies its own dialogs.
        window.reset();
        editor->hooks().mp3PlayerAlert = {};
        editor->hooks().source.radioWarningDialog = {};
        window = std::make_unique<SRSessionEditorWindow>(*editor);
        window->panel().orderFront();
    }

    // Answers the next modal message box: its texts are kept, the box ticked when asked, and
    // the button with the title pressed.
    void answer(const QString& button, bool tick) {
        whenModal([this, button, tick](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            ASSERT_NE(box, nullptr);
            shownTitle = box->text();
            shownMessage = box->informativeText();
            if (box->checkBox() != nullptr) {
                shownCheckBox = box->checkBox()->text();
                box->checkBox()->setChecked(tick);
            }
            for (QAbstractButton* b : box->buttons())
                if (b->text() == button)
                    b->click();
        });
    }
    void chooseRadio() {
        const int radio = indexOfText("devicePopUp", SRUtils::kRadioSharkName);
        ASSERT_GE(radio, 0);
        choose("devicePopUp", radio);
    }

    QString shownTitle, shownMessage, shownCheckBox;
};

struct RadioCase {
    const char* name;
    const char* button;
    bool tick;
    bool selected;
};

class RadioWarning : public DialogsTest, public ::testing::WithParamInterface<RadioCase> {};

TEST_P(RadioWarning, AsksBeforeTheRadioIsSelected) {
    const RadioCase& c = GetParam();
    session->setInputDeviceUID(std::string("usb"));
    session->setInputDeviceName(std::string("USB Mic"));
    edit();
    answer(c.button, c.tick);
    chooseRadio();
    EXPECT_EQ(shownTitle, "Are you sure you wish to select the RadioSHARK?");
    EXPECT_EQ(shownMessage, "Sonarel Pro may interfere with the RadioSHARK's software.");
    EXPECT_EQ(shownCheckBox, "Do not show again");
    EXPECT_EQ(session->inputDeviceUID() == SRUtils::kRadioSharkUID, c.selected);
    EXPECT_EQ(defaults.boolForKey("DoNotShowRadioSharkWarning"), c.tick);
}

const RadioCase kRadioCases[] = {
    {"OkSelectsTheRadio", "OK", false, true},
    {"CancelKeepsTheDevice", "Cancel", false, false},
    {"DoNotShowAgainIsStoredWhateverTheAnswer", "Cancel", true, false},
};

INSTANTIATE_TEST_SUITE_P(Answers, RadioWarning, ::testing::ValuesIn(kRadioCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DialogsTest, ChoosingTheMp3PlayerWithoutOneShowsTheAlert) {
    edit();
    answer("OK", false);
    choose("saveLocationPopUp", 3);
    EXPECT_EQ(shownTitle, "mp3 Player Not Found");
    EXPECT_EQ(shownMessage, "Make sure an iTunes compatible mp3 player is plugged in.");
    EXPECT_EQ(session->saveLocation().value_or(""), "");
}

TEST_F(DialogsTest, PluggedDeviceIsListedWhileTheEditorIsOpen) {
    edit();
    CoreAudio::FakeDevice late;
    late.uid = "late";
    late.name = "Late Mic";
    late.inputChannels = 2;
    CoreAudio::FakeHALPlug(late);
    CoreAudio::HALFlushNotifications();
    Foundation::RunLoop::main().runDue();
    EXPECT_GE(indexOfText("devicePopUp", "Late Mic"), 0);
}

} // namespace
