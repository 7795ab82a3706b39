#pragma once
// What the sessions controller reaches outside itself: the recording controller, the log, the
// session files, the calendar bridge, the session editor, the share panel and the sessions
// window with its toolbar and the sessions submenus. SRSessionsApplicationEnvironment gives the
// application's; tests give a recording fake. Main thread.

#include "Recording/SRRecController.h"

#include "Foundation/Date.h"
#include "Foundation/ValueFwd.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class SRSession;

class SRSessionsEnvironment {
public:
    using SessionList = std::vector<std::shared_ptr<SRSession>>;

    virtual ~SRSessionsEnvironment() = default;

    // The recording controller.
    virtual SRRecState currentState() const = 0;
    virtual void recordWithSession(const std::shared_ptr<SRSession>& session, bool now) = 0;
    virtual void addQueuedSession(const std::shared_ptr<SRSession>& session) = 0;
    virtual void stopAndQuit() = 0;
    // Posts the notification that ends play-through of the input.
    virtual void postStopPlayThru() = 0;

    // The error log.
    virtual void logWarning(const std::string& title, const std::string& message) = 0;
    virtual void logError(const std::string& title, const std::string& message) = 0;

    // The session files: the loaded sessions in table order, read once by loadSessions.
    virtual SessionList& sessions() = 0;
    virtual void loadSessions() = 0;
    virtual void saveSession(SRSession& session) = 0;
    // Makes the save, support, sessions and processors folders.
    virtual void checkSaveDir() = 0;
    // A packaged session file read once: none when it cannot be read as a package, else its
    // bytes and whether it names a pre- or post-processor.
    struct PackageReading {
        Foundation::Bytes bytes;
        bool hasProcessors = false;
    };
    virtual std::optional<PackageReading> readPackage(const std::string& path) = 0;
    // Imports the package of those bytes: the ones the user saw, not a later reading.
    virtual bool openPackagedSession(const Foundation::Bytes& package) = 0;

    // The calendar bridge.
    virtual void updateSessionFromiCal(SRSession& session) = 0;
    virtual void createSonarelCalendar() = 0;
    virtual void scheduleSession(SRSession& session) = 0;
    virtual void removeEventsWithPath(const std::string& path) = 0;
    // Removes the application's events that ended more than a day ago.
    virtual void removeOldEvents() = 0;
    virtual bool isCalendarAppRunning() const = 0;
    // Whether the calendar agent must start at login (some session is scheduled).
    virtual void setCalendarAgentNeeded(bool needed) = 0;

    // The user defaults: whether the window was visible at the last quit, and a new session
    // made from the default session (none when it cannot be read).
    virtual bool sessionsWindowVisibleAtQuit() const = 0;
    virtual std::shared_ptr<SRSession> newDefaultSession() = 0;
    // Runs the timed-recording dialog modally; the chosen start and end on OK, else none.
    virtual std::optional<std::pair<Foundation::Date, Foundation::Date>>
    runTimedRecordingDialog() = 0;

    // The sessions window.
    // Places the window: the saved frame when it lies on a screen, else centred; then the
    // frame the window keeps under its autosave name.
    virtual void placeWindow() = 0;
    // Stores the window's frame under SessionsWindowRect and its visibility under
    // SRSessionsWindowVisible.
    virtual void storeWindowState() = 0;
    virtual void orderSessionsWindowFront() = 0;
    // Makes the window key, orders it front and activates the application.
    virtual void showSessionsWindow() = 0;
    virtual void reloadTable() = 0;
    virtual bool sessionsWindowVisible() const = 0;
    // The table's selected rows, ascending; selecting the last row, not extending.
    virtual std::vector<std::size_t> selectedRows() const = 0;
    virtual void selectLastRow() = 0;
    // The window's delete button, enabled only while the application is active.
    virtual void setDeleteButtonEnabled(bool enabled) = 0;
    // Shows the trust sheet on the sessions window; `done` gets true for "OK".
    virtual void askPackageTrust(std::function<void(bool ok)> done) = 0;
    // The "Recording in Progress" alert; true for "Stop and Quit".
    virtual bool askStopAndQuit() = 0;

    // The session editor as a sheet on the sessions window, editing the session in place;
    // didEnd gets whether the user confirmed with OK.
    virtual void runEditorSheet(const std::shared_ptr<SRSession>& session,
                                std::function<void(bool okay)> didEnd) = 0;

    // The share panel as a sheet, its accessory's boxes enabled for the session's safe
    // processors; didEnd gets the return code and the chosen path.
    virtual void runSharePanel(const SRSession& session,
                               std::function<void(int code, const std::string& path)> didEnd) = 0;
    // Writes the package of the selected session (none: nothing) on OK, with the processors
    // ticked in the accessory.
    virtual void sharePanelDidEnd(int code, const SRSession* selected, const std::string& path) = 0;

    // The toolbar.
    virtual void setToolbarRecording(bool recording) = 0;
    virtual void toggleToolbarShown() = 0;
    virtual void customizeToolbar() = 0;

    // Rebuilds the sessions submenus of the main and dock menus: titles, file paths and the
    // names of the icons, in table order.
    virtual void updateSessionsMenus(const std::vector<std::string>& titles,
                                     const std::vector<std::string>& paths,
                                     const std::vector<std::string>& icons) = 0;
};
