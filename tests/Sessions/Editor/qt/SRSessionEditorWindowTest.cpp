// The editor's panel on the offscreen display: controls reach the edited session, the window
// takes each tab's height and OK ends the editing.

#include "Editor/SRSessionEditorWindow.h"
#include "AppKitTestSupport.h"
#include "CoreAudio/FakeHAL.h"
#include "Utils/SRUtils.h"
#include "Views/SRRadioViewWidget.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class EditorWindowTest : public AppFixtureBase, public ::testing::Test {
protected:
    EditorWindowTest() {
        CoreAudio::FakeDevice mic;
        mic.uid = "usb";
        mic.name = "USB Mic";
        mic.inputChannels = 2;
        CoreAudio::FakeDevice radio = mic;
        radio.uid = SRUtils::kRadioSharkUID;
        radio.name = SRUtils::kRadioSharkName;
        CoreAudio::FakeDevice speakers;
        speakers.uid = "speakers";
        speakers.name = "Speakers";
        speakers.outputChannels = 2;
        CoreAudio::FakeHardware hw;
        hw.devices = {mic, radio, speakers};
        hw.defaultInputUID = "usb";
        CoreAudio::FakeHALInstall(hw);
        SRSessionEditorController::Hooks hooks;
        hooks.source.kextAvailable = [] { return false; };
        hooks.now = [] { return std::time_t(0); };
        editor = std::make_unique<SRSessionEditorController>(defaults, hooks);
        window = std::make_unique<SRSessionEditorWindow>(*editor);
        editor->awakeFromNib();
        session = std::make_shared<SRSession>();
        session->setRecFromMacAudio(false);
        session->setRecFromMicAudio(true);
        window->show();
        editor->editSession(session);
    }
    ~EditorWindowTest() override {
        window.reset();
        editor.reset();
    }

    Foundation::UserDefaults defaults{"test.editor.window"};
    std::unique_ptr<SRSessionEditorController> editor;
    std::unique_ptr<SRSessionEditorWindow> window;
    std::shared_ptr<SRSession> session;
};

TEST_F(EditorWindowTest, ChoosingMp3ShowsItsCompressor) {
    QComboBox* format = window->formatPopUp();
    emit format->activated(format->findData(int(SRFormatTab::kMP3)));
    EXPECT_EQ(session->fileFormat(), "mp3");
    EXPECT_EQ(window->compressorLabel()->text(), "mp3");
    EXPECT_EQ(window->sampleLabel()->text().right(4), ".mp3");
}

TEST_F(EditorWindowTest, TypingTheDescriptionWritesItAtOnce) {
    window->descriptionField()->clear();
    QTest::keyClicks(window->descriptionField(), "News");
    EXPECT_EQ(session->sessionDesc(), "News");
}

TEST_F(EditorWindowTest, ProcessingTabMakesTheWindow405High) {
    window->selectTab("PROCESSING");
    EXPECT_EQ(window->height(), 405);
    window->selectTab("FORMAT");
    EXPECT_EQ(window->height(), 293);
}

TEST_F(EditorWindowTest, OkEndsTheEditingAndHidesThePanel) {
    session->setSpecifyFileName(false); // the naming controls are enabled
    editor->updateContents();
    ASSERT_TRUE(window->prefixField()->isEnabled());
    window->prefixField()->clear();
    QTest::keyClicks(window->prefixField(), "_news");
    window->okButton()->click();
    EXPECT_TRUE(editor->isOkay());
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(session->prefix(), "_news");
}

TEST_F(EditorWindowTest, RadioDeviceShowsTheStationViewThatTunesTheSession) {
    EXPECT_FALSE(window->radioView()->isVisibleTo(window.get()));
    session->setInputDeviceUID(std::string(SRUtils::kRadioSharkUID));
    session->setInputDeviceName(std::string(SRUtils::kRadioSharkName));
    editor->updateContents();
    EXPECT_TRUE(window->radioView()->isVisibleTo(window.get()));
    window->radioController().updateBand(SRRadioViewController::kAM);
    EXPECT_EQ(session->band(), 2u);
}

} // namespace
