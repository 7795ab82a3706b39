#pragma once
// The sessions controller's parts in the running application: the calendar bridge, the
// recording controller's face, the session files, and the sessions window with its sheets that
// the files report to. The application around the window (log,
// toolbar, menus, timed-recording dialog) is the chrome the application gives to roles().
// Main thread.

#include "SRSessionsRecController.h"
#include "SRSessionsRoles.h"
#include "SRSessionsWindowSheets.h"
#include "SRiCalSessionsCalendar.h"

#include "Sessions/Files/SRSessionFiles.h"
#include "Foundation/UserDefaults.h"

#include <functional>

class SRRecController;
class SRSessionsController;

struct SRSessionsApplicationHooks {
    // The one recording controller; nullptr: idle, and nothing is recorded.
    SRRecController* recController = nullptr;
    Foundation::UserDefaults* defaults = nullptr; // nullptr: the standard defaults
    // Whether the calendar application runs; missing: a running application named "iCal".
    std::function<bool()> calendarRunning;
    // The window's images, its editor sheet and its quit question.
    SRSessionsWindowSheetsHooks window;
};

class SRSessionsApplicationEnvironment {
public:
    explicit SRSessionsApplicationEnvironment(SRSessionsApplicationHooks hooks = {});
    SRSessionsApplicationEnvironment(const SRSessionsApplicationEnvironment&) = delete;
    SRSessionsApplicationEnvironment& operator=(const SRSessionsApplicationEnvironment&) = delete;

    // The parts for a sessions controller, with the application's chrome, which is not owned
    // and outlives the controller.
    SRSessionsRoles roles(SRSessionsChrome& chrome) {
        return {mFiles, mCalendar, mRecording, mSheets, chrome};
    }
    // Loads the sessions window (hidden) for the controller, which must outlive the parts.
    void setController(SRSessionsController& controller) { mSheets.load(controller, mFiles); }

    SRSessionsWindowSheets& sheets() { return mSheets; }
    // nullptr until setController.
    SRSessionsWindow* window() const { return mSheets.window(); }
    SRSessionFiles& files() { return mFiles; }
    SRiCalCommands& calendar() { return mCalendar.commands(); }

private:
    Foundation::UserDefaults& mDefaults;
    SRiCalSessionsCalendar mCalendar;
    SRSessionsRecController mRecording;
    // The files only keep the window they report to until they report; the window, which
    // shows the files' sessions, goes first.
    SRSessionFiles mFiles;
    SRSessionsWindowSheets mSheets;
};
