#pragma once
// The session editor as the preferences embed it, with the application's views and dialogs
// lent to it. Main thread.

#include "Application/Dialogs/SRPrefsController.h"
#include "Sessions/Editor/SRSessionEditor.h"
#include "SRAppEditorServices.h"

class SRPrefsEditorAdapter final : public SRPrefsSessionEditor {
public:
    explicit SRPrefsEditorAdapter(Foundation::UserDefaults& defaults,
                                  SRSessionEditorController::Hooks hooks = {},
                                  SRAppEditorServices::Images images = {});

    void setWindow(AppKit::Window* window) override { mEditor.setWindow(window); }
    void setMicAudioHeight(float height) override { mEditor.setMicAudioHeight(height); }
    void setMacAudioHeight(float height) override { mEditor.setMacAudioHeight(height); }
    AppKit::TabView* mainView() override { return mEditor.mainView(); }
    void editSession(std::shared_ptr<SRSession> session) override {
        mEditor.editSession(std::move(session));
    }
    void okay() override { mEditor.okay(); }
    void cancel() override { mEditor.cancel(); }
    bool isPlayingThru() override { return mEditor.isPlayingThru(); }
    void stopGainMeters() override { mEditor.stopGainMeters(); }
    void runGainMeters() override { mEditor.runGainMeters(); }
    void startPlayThru() override { mEditor.startPlayThru(); }

    SRSessionEditor& editor() { return mEditor; }
    SRAppEditorServices& services() { return mServices; }

private:
    // Declared first: the editor refers to them until it goes.
    SRAppEditorServices mServices;
    SRSessionEditor mEditor;
};
