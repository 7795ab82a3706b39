#pragma once
// The preferences window: an application-modal window whose "General" tab holds the three
// general options, the scratch folder and the play-through output device, beside the tabs of
// the embedded session editor, which edits the default session. While it is up the controller
// is the application's delegate and the controller window does not float. The logic lives in
// SRPrefsModel; this class builds the window and moves values between it and the model.
// Main thread.

#include "AppKit/Application.h"
#include "AppKit/Button.h"
#include "AppKit/FilePanels.h"
#include "AppKit/PopUpButton.h"
#include "AppKit/TabView.h"
#include "AppKit/TextField.h"
#include "AppKit/Window.h"
#include "SRPrefsModel.h"
#include "Sessions/Views/KVBackgroundImageView.h"

#include <functional>
#include <memory>

// The slot where the session editor is embedded: what the preferences need of it.
class SRPrefsSessionEditor {
public:
    virtual ~SRPrefsSessionEditor() = default;
    // The window whose sheet its OK and Cancel end and hide.
    virtual void setWindow(AppKit::Window* window) = 0;
    virtual void setMicAudioHeight(float height) = 0;
    virtual void setMacAudioHeight(float height) = 0;
    // Its tab view (tabs "SOURCE", "SAVING", "FORMAT", "EFFECTS", "PROCESSING"); the
    // preferences take it out of its superview and keep it.
    virtual AppKit::TabView* mainView() = 0;
    virtual void editSession(std::shared_ptr<SRSession> session) = 0;
    // Writes the controls into the edited session.
    virtual void okay() = 0;
    virtual void cancel() = 0;
    virtual bool isPlayingThru() = 0;
    virtual void stopGainMeters() = 0;
    virtual void runGainMeters() = 0;
    virtual void startPlayThru() = 0;
};

class SRPrefsController : public AppKit::ApplicationDelegate {
public:
    using EditorFactory = std::function<std::unique_ptr<SRPrefsSessionEditor>()>;
    static constexpr float kMicAudioHeight = 385.0f;
    static constexpr float kMacAudioHeight = 293.0f;

    // Without an editor factory the window shows the "General" tab alone.
    explicit SRPrefsController(
        Foundation::UserDefaults& defaults = Foundation::UserDefaults::standard(),
        EditorFactory editorFactory = {},
        SRPrefsModel::DeviceLister lister = SRPrefsModel::listOutputDevices);
    ~SRPrefsController() override;
    SRPrefsController(const SRPrefsController&) = delete;
    SRPrefsController& operator=(const SRPrefsController&) = delete;

    // Loads the current settings and runs the window modally; returns once OK or Cancel ended
    // the run.
    void showPreferences();
    void okay();
    void cancel();
    // Opens the scratch-folder panel as a sheet on the window.
    void chooseScratchFolderClicked();
    void openPanelDidEnd(int returnCode, const std::string& path);
    void setScratchPath(const std::string& path);
    void changePlayThruDevice();

    SRPrefsModel& model() { return mModel; }
    AppKit::Window& window() const { return *mWindow; }
    AppKit::TabView* tabView() const { return mTabView; }
    KVBackgroundImageView& backgroundView() const { return *mBackgroundView; }
    AppKit::Button& alwaysVisibleCheckBox() const { return *mAlwaysVisible; }
    AppKit::Button& animateStatusCheckBox() const { return *mAnimateStatus; }
    AppKit::Button& copyToiTunesCheckBox() const { return *mCopyToiTunesButton; }
    AppKit::TextField& scratchField() const { return *mScratchFileField; }
    AppKit::PopUpButton& devicePopup() const { return *mDevicePopup; }

private:
    void buildGeneralView();
    // The tab view's place: the background less the margins and the buttons' strip.
    AppKit::Rect tabFrame() const;
    // The window is never made smaller than its tabs need.
    void fitMinimumSize();
    void embedEditor();
    void showDevices();
    void showOptions();
    void readOptions();
    // Gives the delegate back, ends the editor's edit, the modal run and hides the window.
    void end(bool okay);

    SRPrefsModel mModel;
    EditorFactory mEditorFactory;
    std::unique_ptr<AppKit::Window> mWindow;
    // Draws "prefs_bg" behind the editor's tabs once they are embedded.
    KVBackgroundImageView* mBackgroundView = nullptr;
    AppKit::TabView* mTabView = nullptr;
    AppKit::View* mGeneralPrefsView = nullptr;
    AppKit::Button* mAlwaysVisible = nullptr;
    AppKit::Button* mCopyToiTunesButton = nullptr;
    AppKit::TextField* mScratchFileField = nullptr;
    AppKit::Button* mAnimateStatus = nullptr;
    AppKit::PopUpButton* mDevicePopup = nullptr;
    std::unique_ptr<SRPrefsSessionEditor> mSessionEditorController;
    bool mEditorEmbedded = false;
    AppKit::ApplicationDelegate* mPrevDelegate = nullptr;
    std::shared_ptr<AppKit::OpenPanel> mPanel;
};
