#include "SRAppSessionsChrome.h"

#include "Application/MainWindow/SRAppRoles.h"
#include "SessionModel/SRSession.h"
#include "Sessions/Views/SRTimedRecordingController.h"
#include "Sessions/Views/SRTimedRecordingWindow.h"
#include "Sessions/Window/SRSessionsWindow.h"
#include "Utils/SRAppServices.h"

#include "AppKit/Application.h"
#include "AppKit/Image.h"

SRAppSessionsChrome::SRAppSessionsChrome(Foundation::UserDefaults& defaults,
                                         const SRNamedImages& images, SRSessionsMenus& menus,
                                         Created created)
    : mDefaults(defaults), mImages(images), mMenus(menus), mCreated(std::move(created)) {}

SRAppSessionsChrome::~SRAppSessionsChrome() = default;

void SRAppSessionsChrome::connectToolbar(SRSessionsToolbar& toolbar, AppKit::MenuItem* toggleItem) {
    mToolbar = &toolbar;
    mToggleToolbarItem = toggleItem;
}

void SRAppSessionsChrome::logWarning(const std::string& title, const std::string& message) {
    SRAppServices::shared().logWarning(title, message);
}

void SRAppSessionsChrome::logError(const std::string& title, const std::string& message) {
    SRAppServices::shared().logError(title, message);
}

void SRAppSessionsChrome::setToolbarRecording(bool recording) {
    if (mToolbar)
        mToolbar->setRecording(recording);
}

void SRAppSessionsChrome::toggleToolbarShown() {
    if (mToolbar && mToggleToolbarItem)
        mToolbar->toggleToolbarShown(*mToggleToolbarItem);
}

void SRAppSessionsChrome::customizeToolbar() {
    if (mToolbar)
        mToolbar->runToolbarCustomizationPalette();
}

void SRAppSessionsChrome::updateSessionsMenus(const std::vector<std::string>& titles,
                                              const std::vector<std::string>& paths,
                                              const std::vector<std::string>& icons) {
    std::vector<std::shared_ptr<AppKit::Image>> images;
    for (const std::string& name : icons) {
        auto icon = mImages.namedImage(name);
        images.push_back(icon ? icon : mImages.namedImage("Empty Image"));
    }
    mMenus.updateSessionsMenus(titles, paths, images);
}

SRTimedRecordingController& SRAppSessionsChrome::timedRecordingController() {
    if (!mTimedRecordingController) {
        mTimedRecordingController = std::make_unique<SRTimedRecordingController>();
        mTimedRecordingWindow =
            std::make_unique<SRTimedRecordingWindow>(*mTimedRecordingController);
        if (mCreated)
            mCreated("SRTimedRecordingController");
    }
    return *mTimedRecordingController;
}

std::optional<std::pair<Foundation::Date, Foundation::Date>>
SRAppSessionsChrome::runTimedRecordingDialog() {
    SRTimedRecordingController& dialog = timedRecordingController();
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
