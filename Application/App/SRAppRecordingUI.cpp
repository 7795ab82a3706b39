#include "SRAppRecordingUI.h"

#include "AppKit/Application.h"
#include "AppKit/FilePanels.h"
#include "Application/Dialogs/SREqualizerController.h"
#include "Application/Dialogs/SRiTunesSavePanel.h"
#include "Foundation/FileManager.h"
#include "SessionModel/SRSession.h"

#include <cstdio>

namespace {

// The recording equalizer: one equalizer window whose delegate is the recording controller.
// What the user sets in it is the default session's equalizer, the one the preferences' Effects
// tab edits: it is stored there at once, so the next recording, the next readying of the input
// and the preferences all find it.
class SRRecordingEqualizer final : public SREqualizerWindow, private SREqualizerDelegate {
public:
    SRRecordingEqualizer(Foundation::UserDefaults& defaults, SREqualizerController::Images images,
                         std::shared_ptr<SRRecController* const> controller)
        : mDefaults(defaults), mController(std::move(controller)),
          mWindow(defaults, std::move(images)) {
        mWindow.setDelegate(this);
        mWindow.model().setOnEdited([this] { storeInDefaultSession(); });
    }
    ~SRRecordingEqualizer() override {
        mWindow.model().setOnEdited({});
        mWindow.setDelegate(nullptr);
    }

    void setManualEQ(const std::vector<float>& gains) override { mWindow.setManualEQ(gains); }
    // A session without a preset name records with its manual settings.
    void loadPresetWithName(const std::string& name, bool animate) override {
        mWindow.loadPresetWithName(name.empty() ? std::nullopt : std::optional(name), animate);
    }
    void setEQEnabled(bool enabled) override { mWindow.setEQEnabled(enabled); }
    void setPlayThruEnabled(bool enabled) override { mWindow.setPlayThruEnabled(enabled); }
    void setPlayingThru(bool playing) override { mWindow.setPlayingThru(playing); }
    void show() override { mWindow.show(); }

private:
    void storeInDefaultSession() {
        std::shared_ptr<SRSession> session = SRSession::defaultSession(mDefaults);
        if (!session) {
            return;
        }
        session->setManualEQ(mWindow.manualEQ());
        session->setEQ(mWindow.selectedPreset());
        session->setEQEnabled(mWindow.eqEnabled());
        SRSession::storeDefaultSession(*session, mDefaults);
        mDefaults.synchronize();
    }

    void eqUpdated(const Foundation::Dictionary& update) override {
        if (*mController) {
            (*mController)->eqUpdated(&update);
        }
    }
    void startPlayThru() override {
        if (*mController) {
            (*mController)->startPlayThru();
        }
    }
    void stopPlayThru() override {
        if (*mController) {
            (*mController)->stopPlayThru();
        }
    }

    Foundation::UserDefaults& mDefaults;
    std::shared_ptr<SRRecController* const> mController;
    SREqualizerController mWindow;
};

// The name the recording's session gives its files in the folder (the one the session's saving
// tab shows as its sample), ending in the panel's extension: a name to keep or change. Empty
// without a controller.
std::string suggestedName(SRRecController* controller, const std::string& folder,
                          const std::string& extension) {
    if (controller == nullptr) {
        return {};
    }
    std::shared_ptr<SRSession> session = controller->currentSession();
    if (!session) {
        session = controller->defaultSession();
    }
    const std::optional<std::string> path =
        controller->automaticNamingLocationWithSession(*session, folder);
    if (!path) {
        return {};
    }
    std::string name = path->substr(path->find_last_of('/') + 1);
    const std::size_t dot = name.find_last_of('.');
    if (!extension.empty() && dot != std::string::npos && dot > 0) {
        name = name.substr(0, dot + 1) + extension;
    }
    return name;
}

} // namespace

SRAppRecordingUI::SRAppRecordingUI(Foundation::UserDefaults& defaults, Hooks hooks)
    : mDefaults(defaults), mHooks(std::move(hooks)), mStopSound(AppKit::Sound::named("Morse")) {
    if (!mHooks.images) {
        mHooks.images = [](const std::string& name) { return AppKit::Image::named(name); };
    }
    if (!mHooks.makeiTunesSavePanel) {
        mHooks.makeiTunesSavePanel = [] { return SRiTunesSavePanel::savePanel(); };
    }
}

SRAppRecordingUI::~SRAppRecordingUI() = default;

std::optional<std::string> SRAppRecordingUI::runSavePanel(const std::string& folder,
                                                          const std::string& extension) {
    AppKit::SavePanel panel;
    panel.setRequiredFileType(extension);
    panel.setCanCreateDirectories(true);
    if (auto* app = AppKit::Application::shared()) {
        app->activateIgnoringOtherApps();
    }
    const std::string start = Foundation::FileManager::expandTilde(folder);
    if (panel.runModal(start, suggestedName(*mController, start, extension)) !=
        AppKit::kFileHandlingPanelOKButton) {
        return std::nullopt;
    }
    std::string chosen = panel.filename();
    if (chosen.empty()) {
        return std::nullopt;
    }
    return chosen;
}

std::optional<SRiTunesSaveChoice>
SRAppRecordingUI::runiTunesSavePanel(const std::string& image, const std::string& saveLocation) {
    std::unique_ptr<SRiTunesSavePanel> panel = mHooks.makeiTunesSavePanel();
    panel->setImage(mHooks.images(image));
    if (auto* app = AppKit::Application::shared()) {
        app->activateIgnoringOtherApps();
    }
    if (!panel->runModalForSource(saveLocation)) {
        return std::nullopt;
    }
    return SRiTunesSaveChoice{panel->filename(), panel->playlist()};
}

void SRAppRecordingUI::playStopSound() {
    if (!mStopSound || !mStopSound->play()) {
        std::fprintf(stderr, "The stop sound could not be played.\n");
    }
}

std::shared_ptr<SREqualizerWindow> SRAppRecordingUI::makeEqualizerWindow() {
    return std::make_shared<SRRecordingEqualizer>(mDefaults, mHooks.repository, mController);
}
