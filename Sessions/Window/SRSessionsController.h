#pragma once
// The sessions controller: the application's delegate for files handed to it and for
// termination, the runner of session files (a calendar alarm opens one to start its
// recording), the sessions window's actions (new, clone, delete, edit in the editor sheet,
// record now, timed recording, share, schedule and unschedule), the refresh of the sessions
// from the calendar with its overlap warning, and the watch of the calendar file. It works on
// the parts SRSessionsRoles names: the session files, the calendar, the recording controller,
// the window with its sheets and the application around it. Main thread.

#include "SRSessionsRoles.h"
#include "SRSessionsTable.h"
#include "VCalParser.h"

#include "Foundation/NotificationCenter.h"
#include "Foundation/RunLoop.h"

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

class SRFileWatcher;

class SRSessionsController {
public:
    // Delay from activation to enabling the delete button, in seconds.
    static constexpr double kDeleteButtonDelay = 1.0;
    // What an overlap of two sessions is told: the second records only what is left of its
    // time once the first has ended.
    static constexpr const char* kOverlapWarning =
        "Two or more sessions are set to record at the same time. \n The second one records "
        "only the part that remains once the first has ended.";
    // The poll interval of the calendar file where the system gives no file notification.
    static constexpr double kCalendarPollInterval = 10.0;
    // The platform's terminate replies.
    static constexpr int kTerminateCancel = 0;
    static constexpr int kTerminateNow = 1;

    // The frame autosave name of the sessions window.
    static constexpr const char* kWindowAutosaveName = "WSessionsWindow";

    // Registers the controller's observers. The parts are not owned and outlive the controller.
    explicit SRSessionsController(const SRSessionsRoles& roles);
    ~SRSessionsController();
    SRSessionsController(const SRSessionsController&) = delete;
    SRSessionsController& operator=(const SRSessionsController&) = delete;

    // The calendar application's file of "Sonarel Pro Recording Sessions" (localized), in the
    // calendar's folder of this desktop, aliases resolved.
    static std::string calendarPath();
    // Reads the calendar file's events and polls it on the loop's timer.
    void startCalendarWatch(const std::string& path,
                            Foundation::RunLoop& loop = Foundation::RunLoop::main());

    // The window is loaded: places it, makes the save folders and starts the calendar watch.
    void awakeFromNib(Foundation::RunLoop& loop = Foundation::RunLoop::main());

    // The launch finished: reads the session files, refreshes them from the calendar, sorts
    // the table by description and shows the window when it was visible at the last quit.
    void finishedLoading();
    // Activation: refreshes from the calendar while the window shows; the delete button is
    // enabled one second after activation and disabled at once on deactivation.
    void applicationMadeFrontmost();
    void applicationResignActive();

    // Runs the timed-recording dialog for a new default session; on OK records it once.
    void requestTimedRecording();
    void requestTimedRecordingWithSession(const std::shared_ptr<SRSession>& session);

    // The delegate's answer to a file handed to the application.
    bool openFile(const std::string& path);
    // kTerminateNow unless recording; while recording the user is asked.
    int applicationShouldTerminate();

    // The loaded session stored in that file, or nullptr.
    std::shared_ptr<SRSession> getSessionWithPath(const std::string& path);
    // Records the loaded session stored in that file now; nothing when none is.
    void runSessionWithPath(const std::string& path);

    // The application will terminate: stores the window's frame and visibility and removes
    // the temporary-recordings folder.
    void onQuit();
    // Makes the sessions window key and brings the application forward.
    void showSessions();

    void recordingStarted() { mRecordingAudio = true; }
    void recordingEnded();
    bool recordingAudio() const { return mRecordingAudio; }

    // The watcher's callback: refreshes the sessions when the calendar's events changed.
    void checkCalendarForUpdate();
    bool sonarelCalendarHasBeenModified();
    // Refreshes every session from the calendar, writes those not scheduled, warns of overlaps.
    void updateSessions();
    // Warns of each pair of neighbouring sessions whose times overlap, once while it overlaps.
    void checkForOverlappingSessions();
    // Tells the environment whether the calendar agent must start at login: while some session
    // is scheduled (has its calendar event).
    void followScheduledSessions();
    // Window actions on the table's selected rows (ascending row numbers).
    void scheduleSession(const std::vector<std::size_t>& selectedRows);
    void unscheduleSession(const std::vector<std::size_t>& selectedRows);

    // ---- window actions on the table's selection ----
    // A new session from the default session, saved at once and opened in the editor.
    void addSession();
    // An unscheduled copy of each selected session.
    void duplicateSession();
    // Removes the selected sessions that are not busy, with their files and events.
    void removeSession();
    // Opens the editor sheet on the selected session unless it is busy.
    void editSession();
    // The editor sheet closed: OK saves the session, Cancel undoes the edit (and deletes a
    // session that addSession made).
    void sheetDidEnd(bool okay);
    // Records the selected session now.
    void startSessionNow();
    // A one-time timed recording with a copy of the selected session.
    void timedRecording();
    // The share panel for the selected session.
    void shareSession();
    void scheduleSession() { scheduleSession(mView.selectedRows()); }
    void unscheduleSession() { unscheduleSession(mView.selectedRows()); }
    void toggleToolbarShown() { mChrome.toggleToolbarShown(); }
    void customizeToolbar() { mChrome.customizeToolbar(); }
    // Whether the item with the tag is enabled for the selection (for a session entry of a
    // sessions submenu, the file path it represents).
    bool validateMenuItem(int tag, const std::optional<std::string>& entryPath = std::nullopt);
    // The selected row's session; nullptr when none.
    std::shared_ptr<SRSession> selectedSession() const;
    // Rebuilds the sessions submenus from the sessions in table order.
    void updateSessionsMenus();

    SRSession* editingSession() const { return mEditingSession.get(); }
    bool editingNewSession() const { return mEditingNewSession; }

    SRSessionsTable& table() { return mTable; }
    const VCalParser* calendarParser() const { return mVCalParser.get(); }
    SRFileWatcher* fileWatcher() const { return mFileWatcher.get(); }

private:
    bool openSessionFile(const std::string& path);
    bool openPackageFile(const std::string& path);
    // Imports the package of those bytes: the ones the user saw, not a later reading.
    bool openPackagedSession(const Foundation::Bytes& package);
    SRSession* sessionAtRow(std::size_t row);
    void registerObservers();
    // A session that runs follows its refreshed dates (its timers are armed again).
    void followRun(SRSession& session);

    SRSessionFiles& mFiles;
    SRSessionsCalendar& mCalendar;
    SRSessionsRecording& mRecording;
    SRSessionsView& mView;
    SRSessionsChrome& mChrome;
    SRSessionsTable mTable;
    std::unique_ptr<VCalParser> mVCalParser;
    std::unique_ptr<SRFileWatcher> mFileWatcher;
    std::shared_ptr<SRSession> mEditingSession;
    std::shared_ptr<SRSession> mBackupSession;
    bool mEditingNewSession = false;
    bool mRecordingAudio = false;
    std::vector<Foundation::ObserverToken> mObservers;
    // The overlapping pairs told at the last check.
    std::set<std::string> mToldOverlaps;
};
