#pragma once
// The session editor's own equalizer panel: an SREqualizerController whose changes and
// play-through requests go to the editor's handlers instead of a delegate of its own. Main
// thread.

#include "Application/Dialogs/SREqualizerController.h"
#include "Sessions/Editor/SRSessionEditorServices.h"

class SREditorEqualizer final : public SRSessionEditorEqualizer, private SREqualizerDelegate {
public:
    explicit SREditorEqualizer(Foundation::UserDefaults& defaults,
                               SREqualizerController::Images images = {});
    ~SREditorEqualizer() override;

    AppKit::View* mainView() override { return mController.mainView(); }
    void setWindow(AppKit::Window* window) override { mController.setWindow(window); }
    void setManualEQ(const std::vector<float>& bands) override { mController.setManualEQ(bands); }
    void loadPresetWithName(const std::optional<std::string>& name, bool animate) override {
        mController.loadPresetWithName(name, animate);
    }
    void setEQEnabled(bool enabled) override { mController.setEQEnabled(enabled); }
    std::vector<float> manualEQ() const override { return mController.manualEQ(); }
    std::optional<std::string> selectedPreset() const override {
        return mController.selectedPreset();
    }
    bool eqEnabled() const override { return mController.eqEnabled(); }
    void setPlayingThru(bool on) override { mController.setPlayingThru(on); }
    void setPlayThruEnabled(bool enabled) override { mController.setPlayThruEnabled(enabled); }
    void setUpdateHandler(UpdateHandler handler) override;
    void setPlayThruHandler(PlayThruHandler handler) override;

    SREqualizerController& controller() { return mController; }

private:
    void eqUpdated(const Foundation::Dictionary& update) override;
    void startPlayThru() override;
    void stopPlayThru() override;

    SREqualizerController mController;
    UpdateHandler mUpdate;
    PlayThruHandler mPlayThru;
};
