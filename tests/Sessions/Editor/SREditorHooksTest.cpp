// The editor's hooks are asked when they are needed, so a host can supply them after the
// editor is made; a warning with no hook of its own reaches the application's error log.

#include "EditorFixture.h"

#include "CoreAudio/FakeHAL.h"
#include "Utils/SRAppServices.h"

namespace {

class RecordingServices : public SRAppServices {
public:
    std::vector<std::string> warnings;
    void logError(const std::string&, const std::string&) override {}
    void showLog() override {}
    void logWarning(const std::string& title, const std::string&) override {
        warnings.push_back(title);
    }
};

class EditorHooksTest : public ::testing::Test {
protected:
    EditorHooksTest() {
        CoreAudio::FakeDevice mic;
        mic.uid = "usb";
        mic.name = "USB Mic";
        mic.inputChannels = 2;
        CoreAudio::FakeHardware hw;
        hw.devices = {mic};
        hw.defaultInputUID = "usb";
        CoreAudio::FakeHALInstall(hw);
        SRAppServices::setShared(&services);
        SRSessionEditorController::Hooks hooks;
        hooks.ipodConnected = [] { return std::nullopt; };
        hooks.now = [] { return std::time_t(0); };
        editor = std::make_unique<SRSessionEditorController>(defaults, hooks, catalog);
        editor->setHost(&host);
        editor->awakeFromNib();
        session->setRecFromMacAudio(false);
        session->setRecFromMicAudio(true);
    }
    ~EditorHooksTest() override {
        editor.reset();
        SRAppServices::setShared(nullptr);
    }

    TempHome home;
    Foundation::UserDefaults defaults{"test.editor.hooks"};
    editor_test::FakeCatalog catalog;
    editor_test::FakeHost host;
    RecordingServices services;
    std::unique_ptr<SRSessionEditorController> editor;
    std::shared_ptr<SRSession> session = std::make_shared<SRSession>();
};

TEST_F(EditorHooksTest, MissingDeviceWarningGoesToTheErrorLog) {
    session->setInputDeviceUID(std::string("gone"));
    session->setInputDeviceName(std::string("Gone Mic"));
    editor->editSession(session);
    ASSERT_FALSE(services.warnings.empty());
    EXPECT_EQ(services.warnings.front(), "Selected Input Unavailable");
    EXPECT_EQ(session->inputDeviceUID(), "Default Device");
}

TEST_F(EditorHooksTest, HooksSuppliedLaterAreAsked) {
    int alerts = 0;
    editor->hooks().mp3Players = [] { return 0; };
    editor->hooks().mp3PlayerAlert = [&] { ++alerts; };
    editor->editSession(session);
    EXPECT_FALSE(editor->savingTab().changeSaveLocation(3));
    EXPECT_EQ(alerts, 1);
    editor->hooks().mp3Players = [] { return 1; };
    EXPECT_TRUE(editor->savingTab().changeSaveLocation(3));
    EXPECT_EQ(session->saveLocation(), "device");
}

TEST_F(EditorHooksTest, OpenWithActionsWriteTheSession) {
    editor->editSession(session);
    editor->changeFileHelper(std::string("com.example.player"));
    EXPECT_EQ(session->openWithApp(), "com.example.player");
    editor->changeFileHelper(std::nullopt); // an item without an application
    EXPECT_EQ(session->openWithApp(), "com.example.player");
    editor->openFileClicked(false);
    EXPECT_FALSE(session->openFileEnabled());
}

} // namespace
