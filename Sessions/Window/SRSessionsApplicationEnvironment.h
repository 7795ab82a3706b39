#pragma once
// The sessions controller's world in the running application: the session files and packages,
// the calendar bridge, the recording controller, the sessions window with its toolbar place,
// the session editor sheet, the share panel with its accessory and the timed-recording dialog.
// What belongs to the application object (the log, the named images, the menus, the toolbar,
// the null-object alert) comes through the hooks; a missing hook has a plain default. Main
// thread.

#include "SRSessionsEnvironment.h"

#include "Sessions/Calendar/SRiCalCommands.h"
#include "Sessions/Editor/SRSessionEditor.h"
#include "Sessions/Files/SRSavePackageAccessory.h"
#include "Sessions/Files/SRSessionFiles.h"
#include "Sessions/Files/SRiCalSessionScheduler.h"
#include "Foundation/UserDefaults.h"
#include "Sessions/Views/SRTimedRecordingController.h"
#include "SRSessionsWindow.h"

#include "AppKit/Image.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class SRRecController;
class SRSessionsController;
class SRSavePackageAccessoryWidget;
class SRTimedRecordingWindow;

namespace AppKit {
class SavePanel;
class Window;
} // namespace AppKit

struct SRSessionsApplicationHooks {
    using ImageProvider = std::function<std::shared_ptr<AppKit::Image>(const std::string&)>;
    using LogEntry = std::function<void(const std::string& title, const std::string& message)>;

    // The one recording controller; nullptr: idle, and nothing is recorded.
    SRRecController* recController = nullptr;
    Foundation::UserDefaults* defaults = nullptr; // nullptr: the standard defaults
    LogEntry logWarning;                          // missing: the application services
    LogEntry logError;
    ImageProvider images; // the application's named images
    // Rebuilds the sessions submenus of the main and dock menus.
    std::function<void(const std::vector<std::string>& titles,
                       const std::vector<std::string>& paths,
                       const std::vector<std::shared_ptr<AppKit::Image>>& icons)>
        updateSessionsMenus;
    // The sessions window's toolbar.
    std::function<void(bool recording)> setToolbarRecording;
    std::function<void()> toggleToolbarShown;
    std::function<void()> customizeToolbar;
    // The application's timed-recording dialog; missing: one of the sessions' own, made on
    // first use.
    std::function<SRTimedRecordingController&()> timedRecordingController;
    // What the session editor asks of the application and the views it lends it.
    SRSessionEditorController::Hooks editor;
    SRSessionEditorServices editorServices;
    // Whether the calendar application runs; missing: a running application named "iCal".
    std::function<bool()> calendarRunning;
    // The "Recording in Progress" question; true for "Stop and Quit". Missing: an alert panel.
    std::function<bool()> askStopAndQuit;
};

class SRSessionsApplicationEnvironment final : public SRSessionsEnvironment,
                                               public SRSessionFilesHost {
public:
    // Makes the session files and the calendar bridge.
    explicit SRSessionsApplicationEnvironment(SRSessionsApplicationHooks hooks = {});
    ~SRSessionsApplicationEnvironment() override;
    SRSessionsApplicationEnvironment(const SRSessionsApplicationEnvironment&) = delete;
    SRSessionsApplicationEnvironment& operator=(const SRSessionsApplicationEnvironment&) = delete;

    // Loads the sessions window (hidden) for the controller, which its actions, its table and
    // the file host's requests go to. The controller must outlive the environment.
    void setController(SRSessionsController& controller);

    // ---- SRSessionsEnvironment ----
    SRRecState currentState() const override;
    void recordWithSession(const std::shared_ptr<SRSession>& session, bool now) override;
    void addQueuedSession(const std::shared_ptr<SRSession>& session) override;
    void stopAndQuit() override;
    void postStopPlayThru() override;
    void logWarning(const std::string& title, const std::string& message) override;
    void logError(const std::string& title, const std::string& message) override;
    SessionList& sessions() override { return mFiles.sessions(); }
    void loadSessions() override { mFiles.loadSessions(); }
    void saveSession(SRSession& session) override { mFiles.saveSession(session); }
    void checkSaveDir() override { mFiles.checkSaveDir(); }
    std::optional<PackageReading> readPackage(const std::string& path) override;
    bool openPackagedSession(const Foundation::Bytes& package) override;
    void updateSessionFromiCal(SRSession& session) override;
    void createSonarelCalendar() override { mCalendar.createSonarelCalendar(); }
    void scheduleSession(SRSession& session) override { mCalendar.scheduleSession(session); }
    void removeEventsWithPath(const std::string& path) override;
    void removeOldEvents() override { mCalendar.removeOldEvents(1); }
    bool isCalendarAppRunning() const override;
    void setCalendarAgentNeeded(bool needed) override;
    bool sessionsWindowVisibleAtQuit() const override;
    std::shared_ptr<SRSession> newDefaultSession() override;
    std::optional<std::pair<Foundation::Date, Foundation::Date>> runTimedRecordingDialog() override;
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
    void setToolbarRecording(bool recording) override;
    void toggleToolbarShown() override;
    void customizeToolbar() override;
    void updateSessionsMenus(const std::vector<std::string>& titles,
                             const std::vector<std::string>& paths,
                             const std::vector<std::string>& icons) override;

    // ---- SRSessionFilesHost ----
    void updateSessionsMenus() override;
    void showSheet(const std::string& title) override;

    // ---- parts, for the application and tests ----
    // nullptr until setController.
    SRSessionsWindow* window() const { return mWindow.get(); }
    SRSessionFiles& files() { return mFiles; }
    SRiCalCommands& calendar() { return mCalendar; }
    // nullptr until first used.
    SRSessionEditor* editor() const { return mEditor.get(); }
    AppKit::SavePanel* sharePanel() const { return mSharePanel.get(); }
    SRSavePackageAccessory* accessory() const { return mAccessory.get(); }
    SRSavePackageAccessoryWidget* accessoryWidget() const { return mAccessoryWidget; }

private:
    void makeEditor();
    void editorSheetEnded(bool okay);
    void perform(int tag);
    std::shared_ptr<AppKit::Image> image(const std::string& name) const;

    SRSessionsApplicationHooks mHooks;
    Foundation::UserDefaults& mDefaults;
    SRSessionsController* mController = nullptr;
    SRiCalCommands mCalendar;
    SRiCalSessionScheduler mScheduler{mCalendar};
    SRSessionFiles mFiles;
    std::unique_ptr<SRSessionsWindow> mWindow;

    std::unique_ptr<SRSessionEditor> mEditor;
    std::function<void(bool)> mEditorDidEnd;

    std::unique_ptr<SRSavePackageAccessory> mAccessory;
    SRSavePackageAccessoryWidget* mAccessoryWidget = nullptr; // owned by the share panel
    std::unique_ptr<AppKit::SavePanel> mSharePanel;

    std::unique_ptr<SRTimedRecordingController> mTimedRecording;
    std::unique_ptr<SRTimedRecordingWindow> mTimedRecordingWindow;
};
