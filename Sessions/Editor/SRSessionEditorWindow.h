#pragma once
// The session editor's panel on screen: the description field, the tab view with the five
// tabs ("SOURCE", "SAVING", "FORMAT", "EFFECTS", "PROCESSING") over an
// SRSessionEditorController, and OK and Cancel. Each control hands its action to the editor and
// each refresh shows the editor's display. The sessions window shows the panel as a sheet; the
// preferences take the tab view (mainView) into their own window and name that window with
// setWindow, whose height the editor then changes. The file choosers are sheets on the window
// that shows the tab view. The window tells the editor of every volume mounted or unmounted, so
// the save-location menu names the iPod that came or went. Main thread.

#include "AppKit/FilePanels.h"
#include "AppKit/TabView.h"
#include "AppKit/Window.h"
#include "SRSessionEditorController.h"
#include "SRSessionEditorServices.h"
#include "Foundation/NotificationCenter.h"

#include <QPointer>
#include <memory>
#include <vector>

class QLineEdit;
class QPushButton;
class SREditorPage;
class SRSavingPage;
class SRSourcePage;

class SRSessionEditorWindow : public SRSessionEditorHost {
public:
    // The editor is not owned and must outlive the window; the window becomes its host and
    // supplies the hooks the editor's maker left empty (the radio warning, the missing-player
    // alert, the equalizer's play-through state).
    explicit SRSessionEditorWindow(SRSessionEditorController& editor,
                                   SRSessionEditorServices services = {});
    ~SRSessionEditorWindow() override;
    SRSessionEditorWindow(const SRSessionEditorWindow&) = delete;
    SRSessionEditorWindow& operator=(const SRSessionEditorWindow&) = delete;

    // SRSessionEditorHost
    SRSessionEditorForm form() const override;
    void showContents() override;
    Frame windowFrame() const override;
    void setWindowFrame(const Frame& frame) override;
    // The panel's height at which the tab shows its rows without squeezing them; 0 in a host's
    // window, which keeps a minimum of its own.
    float heightNeededBy(const std::string& identifier) const;
    // The height the window keeps on every tab: the tallest any tab asks for or needs.
    double tallestTabHeight() const;
    void endSheet() override;
    void showLocationMenu() override;
    void sessionWillBeEdited(SRSession& session) override;
    std::string selectedTabIdentifier() const override;
    bool selectFirstTab() override;

    // The editor's own panel (shown as a sheet by the sessions window).
    AppKit::Window& panel() const { return *mPanel; }
    // The tab view, which a host may move into a window of its own; nullptr once the host
    // that took it has deleted it.
    AppKit::TabView* mainView() const { return mTabs; }
    // The window whose height the editor changes from now on; nullptr: the panel.
    void setWindow(AppKit::Window* window);
    void selectTab(const std::string& identifier);

    // The file chooser of the last chooser action (shown as a sheet until it ends).
    AppKit::OpenPanel* openPanel() const { return mOpenPanel.get(); }
    // Opens the file chooser for a context of SRSessionEditorController::openPanelDidEnd.
    void openChooser(const std::string& context);

    // A control of the panel or its tabs by object name (for hosts' and tests' use).
    template <class T> T* control(const char* name) const {
        T* found = mTabs ? mTabs->findChild<T*>(name) : nullptr;
        return found ? found : mPanel->widget()->findChild<T*>(name);
    }
    QLineEdit* descriptionField() const { return mDescription; }
    QPushButton* okButton() const { return mOk; }
    QPushButton* cancelButton() const { return mCancel; }
    SRSourcePage* sourcePage() const;

private:
    AppKit::View* makeContent();
    void makeTabs();
    AppKit::View* makeEffectsPage();
    void supplyHooks();
    void observeVolumes();
    void chooserEnded(int code, const std::vector<std::string>& paths, const std::string& context);
    AppKit::Window& target() const { return mHostWindow ? *mHostWindow : *mPanel; }
    AppKit::Window& sheetParent() const;

    SRSessionEditorController& mEditor;
    SRSessionEditorServices mServices;
    std::unique_ptr<AppKit::Window> mPanel;
    AppKit::Window* mHostWindow = nullptr;
    QPointer<AppKit::TabView> mTabs;
    std::vector<QPointer<SREditorPage>> mPages;
    QPointer<SRSavingPage> mSavingPage;
    std::vector<Foundation::ObserverToken> mVolumeObservers;
    QLineEdit* mDescription = nullptr;
    QPushButton* mOk = nullptr;
    QPushButton* mCancel = nullptr;
    std::unique_ptr<AppKit::OpenPanel> mOpenPanel;
    // The hooks this window supplied, given back when it goes.
    bool mSuppliedAlert = false;
    bool mSuppliedRadioWarning = false;
    bool mSuppliedPlayThru = false;
    bool mShowing = false; // the tabs are being filled, not changed by the user
};
