#pragma once
// What the sessions controller asks of the application around its window: the error log, the
// sessions window's toolbar, the sessions submenus of the main and dock menus, the
// timed-recording dialog and the user defaults it reads. The application implements it.
// Main thread.

#include "Foundation/Date.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class SRSession;

class SRSessionsChrome {
public:
    virtual ~SRSessionsChrome() = default;

    // The error log.
    virtual void logWarning(const std::string& title, const std::string& message) = 0;
    virtual void logError(const std::string& title, const std::string& message) = 0;

    // The toolbar.
    virtual void setToolbarRecording(bool recording) = 0;
    virtual void toggleToolbarShown() = 0;
    virtual void customizeToolbar() = 0;

    // Rebuilds the sessions submenus of the main and dock menus: titles, file paths and the
    // names of the icons, in table order.
    virtual void updateSessionsMenus(const std::vector<std::string>& titles,
                                     const std::vector<std::string>& paths,
                                     const std::vector<std::string>& icons) = 0;

    // Runs the timed-recording dialog modally; the chosen start and end on OK, else none.
    virtual std::optional<std::pair<Foundation::Date, Foundation::Date>>
    runTimedRecordingDialog() = 0;

    // The user defaults: whether the window was visible at the last quit, and a new session
    // made from the default session (none when it cannot be read).
    virtual bool sessionsWindowVisibleAtQuit() const = 0;
    virtual std::shared_ptr<SRSession> newDefaultSession() = 0;
};
