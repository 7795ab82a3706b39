#pragma once
// What the application shows and plays for the recording controller: the platform save panel
// for a recording the user names, the music-library save panel, the stop sound and the
// recording equalizer window, whose changes and play-through button reach the controller.
// Main thread.

#include "AppKit/Image.h"
#include "AppKit/Sound.h"
#include "Foundation/UserDefaults.h"
#include "Recording/SRRecController.h"

#include <functional>
#include <memory>

class SRiTunesSavePanel;

class SRAppRecordingUI final : public SRRecControllerUI {
public:
    struct Hooks {
        // The image of the music-library panel by its name (nullptr: the platform's named image).
        std::function<std::shared_ptr<AppKit::Image>(const std::string&)> images;
        // The application's named images, for the equalizer window (nullptr: its own).
        std::function<std::shared_ptr<AppKit::Image>(const std::string&)> repository;
        // Makes the panel of one save (nullptr: SRiTunesSavePanel::savePanel).
        std::function<std::unique_ptr<SRiTunesSavePanel>()> makeiTunesSavePanel;
    };

    explicit SRAppRecordingUI(Foundation::UserDefaults& defaults, Hooks hooks = {});
    ~SRAppRecordingUI() override;

    // The controller the equalizer window reports to; set once it exists (not owned).
    void setController(SRRecController* controller) { *mController = controller; }

    // The platform save panel, its name field holding the name the recording's session gives
    // its files in that folder.
    std::optional<std::string> runSavePanel(const std::string& folder,
                                            const std::string& extension) override;
    std::optional<SRiTunesSaveChoice> runiTunesSavePanel(const std::string& image,
                                                         const std::string& saveLocation) override;
    void playStopSound() override;
    std::shared_ptr<SREqualizerWindow> makeEqualizerWindow() override;

private:
    Foundation::UserDefaults& mDefaults;
    Hooks mHooks;
    // Shared with the equalizer windows, which may be made before the controller is named.
    std::shared_ptr<SRRecController*> mController = std::make_shared<SRRecController*>(nullptr);
    std::shared_ptr<AppKit::Sound> mStopSound;
};
