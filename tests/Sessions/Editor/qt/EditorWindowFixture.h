#pragma once
// Shared set-up of the editor window's tests on the offscreen display: the application object,
// a temporary home, fake hardware with a microphone, the USB radio and speakers, a scripted
// application catalog, and the editor with its window showing a session that records the
// microphone.

#include "tests/Sessions/Editor/EditorFixture.h"
#include "tests/platform/AppKit/AppKitTestSupport.h"
#include "CoreAudio/FakeHAL.h"
#include "Sessions/Editor/SRSessionEditorWindow.h"
#include "Utils/SRUtils.h"

#include <QComboBox>
#include <QFileDialog>
#include <QTest>

#include <filesystem>
#include <fstream>

namespace editor_window_test {

inline void installHardware() {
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
}

class EditorWindowFixture : public AppFixtureBase {
public:
    explicit EditorWindowFixture(SRSessionEditorServices services = {}) {
        installHardware();
        catalog.add("com.example.player", {"/apps/player.desktop", "com.example.player", "Player"});
        catalog.add("com.example.shell", {"/apps/shell.desktop", "com.example.shell", "Shell"});
        editor = std::make_unique<SRSessionEditorController>(defaults, hooks(), catalog);
        window = std::make_unique<SRSessionEditorWindow>(*editor, std::move(services));
        editor->awakeFromNib();
        session = std::make_shared<SRSession>();
        session->setRecFromMacAudio(false);
        session->setRecFromMicAudio(true);
        window->panel().orderFront();
    }
    ~EditorWindowFixture() {
        window.reset();
        editor.reset();
    }

    virtual SRSessionEditorController::Hooks hooks() {
        SRSessionEditorController::Hooks h;
        h.source.kextAvailable = [] { return false; };
        h.ipodConnected = [this] { return ipod; };
        h.mp3Players = [this] { return players; };
        h.mp3PlayerAlert = [this] { ++alerts; };
        h.updateCalendarEvent = [](SRSession&) {};
        h.now = [] { return std::time_t(0); };
        return h;
    }

    void edit() { editor->editSession(session); }

    template <class T> T* control(const char* name) const {
        T* found = window->control<T>(name);
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    // Chooses an item of a pop-up as the user does.
    void choose(const char* popUp, int index) {
        QComboBox* box = control<QComboBox>(popUp);
        box->setCurrentIndex(index);
        emit box->activated(index);
    }
    int indexOfData(const char* popUp, const QVariant& value) {
        return control<QComboBox>(popUp)->findData(value);
    }
    int indexOfText(const char* popUp, const QString& text) {
        return control<QComboBox>(popUp)->findText(text);
    }
    double height() const { return window->panel().frame().size.height; }

    // A file (or, ending in "/", a folder) in the temporary home; its path.
    std::string make(const std::string& name) const {
        const std::string path = home.file(name);
        if (!name.empty() && name.back() == '/') {
            std::filesystem::create_directories(path);
            return path.substr(0, path.size() - 1);
        }
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path) << "x";
        return path;
    }
    // Ends the chooser that is up: with a path it is chosen and the panel accepted, without
    // one the panel is cancelled.
    void endChooser(const std::optional<std::string>& path) {
        AppKit::OpenPanel* panel = window->openPanel();
        ASSERT_NE(panel, nullptr);
        if (path) {
            chooseFile(panel->dialog(), *path);
            static_cast<QDialog*>(panel->dialog())->accept();
        } else {
            static_cast<QDialog*>(panel->dialog())->reject();
        }
    }

    Foundation::UserDefaults defaults{"test.editor.window"};
    editor_test::FakeCatalog catalog;
    std::optional<std::string> ipod;
    int players = 0;
    int alerts = 0;
    std::unique_ptr<SRSessionEditorController> editor;
    std::unique_ptr<SRSessionEditorWindow> window;
    std::shared_ptr<SRSession> session;
};

} // namespace editor_window_test
