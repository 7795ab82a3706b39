#include "SRAppSessionsChrome.h"

#include "SessionModel/SRSession.h"
#include "Views/SRTimedRecordingController.h"
#include "Window/SRSessionsWindow.h"

#include "AppKit/Application.h"

void SRAppSessionsChrome::logWarning(const std::string& title, const std::string& message) {
    if (mHooks.logWarning)
        mHooks.logWarning(title, message);
}

void SRAppSessionsChrome::logError(const std::string& title, const std::string& message) {
    if (mHooks.logError)
        mHooks.logError(title, message);
}

void SRAppSessionsChrome::setToolbarRecording(bool recording) {
    if (mHooks.setToolbarRecording)
        mHooks.setToolbarRecording(recording);
}

void SRAppSessionsChrome::toggleToolbarShown() {
    if (mHooks.toggleToolbarShown)
        mHooks.toggleToolbarShown();
}

void SRAppSessionsChrome::customizeToolbar() {
    if (mHooks.customizeToolbar)
        mHooks.customizeToolbar();
}

std::shared_ptr<AppKit::Image> SRAppSessionsChrome::image(const std::string& name) const {
    return mHooks.images ? mHooks.images(name) : nullptr;
}

void SRAppSessionsChrome::updateSessionsMenus(const std::vector<std::string>& titles,
                                              const std::vector<std::string>& paths,
                                              const std::vector<std::string>& icons) {
    if (!mHooks.updateSessionsMenus)
        return;
    std::vector<std::shared_ptr<AppKit::Image>> images;
    for (const std::string& name : icons) {
        auto icon = image(name);
        images.push_back(icon ? icon : image("Empty Image"));
    }
    mHooks.updateSessionsMenus(titles, paths, images);
}

std::optional<std::pair<Foundation::Date, Foundation::Date>>
SRAppSessionsChrome::runTimedRecordingDialog() {
    if (!mHooks.timedRecordingController)
        return std::nullopt;
    SRTimedRecordingController& dialog = mHooks.timedRecordingController();
    if (auto* app = AppKit::Application::shared())
        app->activateIgnoringOtherApps();
    if (dialog.runModal() != SRTimedRecordingController::kOK)
        return std::nullopt;
    return std::pair(dialog.startDate(), dialog.endDate());
}

bool SRAppSessionsChrome::sessionsWindowVisibleAtQuit() const {
    return mDefaults.boolForKey(SRSessionsWindow::kWindowVisibleKey);
}

std::shared_ptr<SRSession> SRAppSessionsChrome::newDefaultSession() {
    return SRSession::defaultSession(mDefaults);
}
