#pragma once
// The session editor as a host uses it: the editor (SRSessionEditorController) with its
// window, made and loaded in one step. The sessions window shows panel() as a sheet; the
// preferences take mainView(), the editor's tab view, into their own window after naming that
// window with setWindow and giving the two source-tab heights, then call editSession with the
// default session. Main thread.

#include "SRSessionEditorController.h"
#include "SRSessionEditorWindow.h"

#include <memory>

class SRSessionEditor {
public:
    // The defaults (and the catalog) must outlive the editor; services lend the application's
    // own views and dialogs (see SRSessionEditorServices).
    explicit SRSessionEditor(Foundation::UserDefaults& defaults,
                             SRSessionEditorController::Hooks hooks = {},
                             SRSessionEditorServices services = {},
                             const SRApplicationCatalog& catalog = SRApplicationCatalog::desktop());

    SRSessionEditorController& controller() { return mController; }
    SRSessionEditorWindow& window() { return mWindow; }

    // The editor's own panel.
    AppKit::Window& panel() const { return mWindow.panel(); }
    // The tab view (a QWidget) bound to the session being edited.
    AppKit::TabView* mainView() const { return mWindow.mainView(); }
    // The window to resize from now on (nullptr: the panel).
    void setWindow(AppKit::Window* window) { mWindow.setWindow(window); }
    void setMicAudioHeight(float height) { mController.setMicAudioHeight(height); }
    void setMacAudioHeight(float height) { mController.setMacAudioHeight(height); }

    void editSession(std::shared_ptr<SRSession> session) {
        mController.editSession(std::move(session));
    }
    void resetTabView() { mController.resetTabView(); }
    void okay() { mController.okay(); }
    void cancel() { mController.cancel(); }
    bool isOkay() const { return mController.isOkay(); }

    OSStatus runGainMeters() { return mController.meters().runGainMeters(); }
    void stopGainMeters() { mController.meters().stopGainMeters(); }
    bool runningGainMeters() const { return mController.meters().runningGainMeters(); }
    bool isPlayingThru() const { return mController.meters().isPlayingThru(); }
    void startPlayThru() { mController.meters().startPlayThru(); }

private:
    SRSessionEditorController mController;
    SRSessionEditorWindow mWindow;
};
