#pragma once
// The sessions window's controller as the menus ask it: its window, a session by its file and
// running one now. Made by the application object once the sessions window has loaded; it
// refers to the controller and its environment, which outlive it. Main thread.

#include "Application/MainWindow/SRAppRoles.h"

class SRSessionsController;
class SRSessionsApplicationEnvironment;

class SRMenuSessionsAdapter final : public SRMenuSessions {
public:
    SRMenuSessionsAdapter(SRSessionsController& controller,
                          SRSessionsApplicationEnvironment& environment)
        : mController(controller), mEnvironment(environment) {}

    AppKit::Window* sessionsWindow() const override;
    std::shared_ptr<SRSession> sessionWithPath(const std::string& path) const override;
    void runSessionWithPath(const std::string& path) override;

private:
    SRSessionsController& mController;
    SRSessionsApplicationEnvironment& mEnvironment;
};
