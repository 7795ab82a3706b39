#include "SRMenuSessionsAdapter.h"

#include "Sessions/Window/SRSessionsApplicationEnvironment.h"
#include "Sessions/Window/SRSessionsController.h"

AppKit::Window* SRMenuSessionsAdapter::sessionsWindow() const {
    SRSessionsWindow* window = mEnvironment.window();
    return window ? &window->window() : nullptr;
}

std::shared_ptr<SRSession> SRMenuSessionsAdapter::sessionWithPath(const std::string& path) const {
    return mController.getSessionWithPath(path);
}

void SRMenuSessionsAdapter::runSessionWithPath(const std::string& path) {
    mController.runSessionWithPath(path);
}
