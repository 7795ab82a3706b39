#pragma once
// The sessions controller: the application's delegate for files handed to it and for
// termination, the runner of session files (a calendar alarm opens one to start its
// recording), the refresh of the sessions from the calendar with its overlap warning, and the
// watch of the calendar file. The window, the files and the recorder are reached through
// SRSessionsEnvironment. Main thread.

#include "Window/SRSessionsEnvironment.h"
#include "Window/SRSessionsTable.h"
#include "Window/VCalParser.h"

#include "Foundation/RunLoop.h"

#include <memory>
#include <string>
#include <vector>

class SRFileWatcher;

class SRSessionsController {
public:
    // Delay from activation to enabling the delete button, in seconds.
    static constexpr double kDeleteButtonDelay = 1.0;
    // The poll interval of the calendar file, in seconds.
    static constexpr double kCalendarPollInterval = 10.0;
    // The platform's terminate replies.
    static constexpr int kTerminateCancel = 0;
    static constexpr int kTerminateNow = 1;

    // The environment is not owned and outlives the controller.
    explicit SRSessionsController(SRSessionsEnvironment& env);
    ~SRSessionsController();
    SRSessionsController(const SRSessionsController&) = delete;
    SRSessionsController& operator=(const SRSessionsController&) = delete;

    // "~/Library/Calendars/Sonarel Pro Recording Sessions.ics", aliases resolved.
    static std::string calendarPath();
    // Reads the calendar file's events and polls it on the loop's timer.
    void startCalendarWatch(const std::string& path,
                            Foundation::RunLoop& loop = Foundation::RunLoop::main());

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

    void recordingStarted() { mRecordingAudio = true; }
    void recordingEnded();
    bool recordingAudio() const { return mRecordingAudio; }

    // The watcher's callback: refreshes the sessions when the calendar's events changed.
    void checkCalendarForUpdate();
    bool sonarelCalendarHasBeenModified();
    // Refreshes every session from the calendar, writes those not scheduled, warns of overlaps.
    void updateSessions();
    void checkForOverlappingSessions();
    // Window actions on the table's selected rows (ascending row numbers).
    void scheduleSession(const std::vector<std::size_t>& selectedRows);
    void unscheduleSession(const std::vector<std::size_t>& selectedRows);

    SRSessionsTable& table() { return mTable; }
    const VCalParser* calendarParser() const { return mVCalParser.get(); }
    SRFileWatcher* fileWatcher() const { return mFileWatcher.get(); }

private:
    bool openSessionFile(const std::string& path);
    bool openPackageFile(const std::string& path);
    SRSession* sessionAtRow(std::size_t row);

    SRSessionsEnvironment& mEnv;
    SRSessionsTable mTable;
    std::unique_ptr<VCalParser> mVCalParser;
    std::unique_ptr<SRFileWatcher> mFileWatcher;
    bool mRecordingAudio = false;
};
