#pragma once
// The sessions window on Qt with its sheets, as the sessions controller drives it and the
// session files report to it: the window loaded for the controller (its actions, its table,
// its contextual menu), the trust and message sheets, the quit alert, the session editor sheet
// and the share panel with its accessory. Main thread.

#include "SRSessionsView.h"

#include "Sessions/Editor/SRSessionEditor.h"
#include "Sessions/Files/SRSavePackageAccessory.h"
#include "Sessions/Files/SRSessionFiles.h"
#include "Foundation/UserDefaults.h"
#include "SRSessionsWindow.h"

#include "AppKit/Image.h"

#include <functional>
#include <memory>
#include <string>

class SRSessionsController;
class SRSavePackageAccessoryWidget;

namespace AppKit {
class SavePanel;
} // namespace AppKit

struct SRSessionsWindowSheetsHooks {
    // The application's named images, for the table's status column.
    std::function<std::shared_ptr<AppKit::Image>(const std::string&)> images;
    // What the session editor asks of the application and the views it lends it.
    SRSessionEditorController::Hooks editor;
    SRSessionEditorServices editorServices;
    // The "Recording in Progress" question; true for "Stop and Quit". Missing: an alert panel.
    std::function<bool()> askStopAndQuit;
};

class SRSessionsWindowSheets final : public SRSessionsView, public SRSessionFilesHost {
public:
    // The defaults are not owned and outlive the window.
    SRSessionsWindowSheets(Foundation::UserDefaults& defaults, SRSessionsWindowSheetsHooks hooks);
    ~SRSessionsWindowSheets() override;
    SRSessionsWindowSheets(const SRSessionsWindowSheets&) = delete;
    SRSessionsWindowSheets& operator=(const SRSessionsWindowSheets&) = delete;

    // Loads the window (hidden) for the controller, which its actions, its table and the file
    // host's requests go to; the share panel writes its packages through the files. Both must
    // outlive the window.
    void load(SRSessionsController& controller, SRSessionFiles& files);

    // ---- SRSessionsView ----
    void placeWindow() override;
    void storeWindowState() override;
    void orderSessionsWindowFront() override;
    void showSessionsWindow() override;
    void reloadTable() override;
    bool sessionsWindowVisible() const override;
    std::vector<std::size_t> selectedRows() const override;
    void selectLastRow() override;
    void setDeleteButtonEnabled(bool enabled) override;
    void askPackageTrust(std::function<void(bool ok)> done) override;
    bool askStopAndQuit() override;
    void runEditorSheet(const std::shared_ptr<SRSession>& session,
                        std::function<void(bool okay)> didEnd) override;
    void runSharePanel(const SRSession& session,
                       std::function<void(int code, const std::string& path)> didEnd) override;
    void sharePanelDidEnd(int code, const SRSession* selected, const std::string& path) override;

    // ---- SRSessionFilesHost ----
    void updateSessionsMenus() override;
    void showSheet(const std::string& title) override;

    // ---- parts, for the application and tests ----
    // nullptr until load.
    SRSessionsWindow* window() const { return mWindow.get(); }
    // nullptr until first used.
    SRSessionEditor* editor() const { return mEditor.get(); }
    AppKit::SavePanel* sharePanel() const { return mSharePanel.get(); }
    SRSavePackageAccessory* accessory() const { return mAccessory.get(); }
    SRSavePackageAccessoryWidget* accessoryWidget() const { return mAccessoryWidget; }

private:
    void makeEditor();
    void editorSheetEnded(bool okay);
    void perform(int tag);

    SRSessionsWindowSheetsHooks mHooks;
    Foundation::UserDefaults& mDefaults;
    SRSessionsController* mController = nullptr;
    SRSessionFiles* mFiles = nullptr;
    std::unique_ptr<SRSessionsWindow> mWindow;

    std::unique_ptr<SRSessionEditor> mEditor;
    std::function<void(bool)> mEditorDidEnd;

    std::unique_ptr<SRSavePackageAccessory> mAccessory;
    SRSavePackageAccessoryWidget* mAccessoryWidget = nullptr; // owned by the share panel
    std::unique_ptr<AppKit::SavePanel> mSharePanel;
};
