#include "SRSessionsApplicationEnvironment.h"

#include "Sessions/Calendar/SRCalendarAgentLogin.h"
#include "Sessions/Files/SRPackagedSession.h"
#include "SessionModel/SRSession.h"
#include "Sessions/Views/SRSavePackageAccessoryWidget.h"
#include "Sessions/Views/SRTimedRecordingWindow.h"
#include "SRSessionsController.h"

#include "AppKit/Alert.h"
#include "AppKit/Application.h"
#include "AppKit/FilePanels.h"
#include "Foundation/FileManager.h"
#include "Foundation/LocalizedString.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/RunLoop.h"
#include "Recording/SRRecController.h"
#include "Recording/SRRecControllerNotifications.h"
#include "Utils/SRAppServices.h"
#include "Utils/SRUtilsApplications.h"
#include "Utils/SRUtilsDevices.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QPushButton>

using Foundation::localizedString;

namespace {

constexpr const char* kCalendarApplication = "iCal";

bool names(const std::optional<std::string>& processor) {
    return processor && !processor->empty();
}

// Shows the alert as a sheet on the window; the alert lives until its sheet has ended and is
// let go of on the main loop, outside its own button's handler.
void runAlertSheet(std::shared_ptr<AppKit::Alert> alert, AppKit::Window& parent,
                   std::function<void(int code)> didEnd) {
    AppKit::Alert* raw = alert.get();
    raw->beginSheetModalForWindow(parent, [alert, didEnd = std::move(didEnd)](int code) mutable {
        // The sheet's widget was given to the window; it goes with the alert, not the window.
        alert->window().widget()->setParent(nullptr);
        if (didEnd)
            didEnd(code);
        Foundation::performOnMainThread([alert = std::move(alert)] {}, false);
    });
}

void activateApplication() {
    if (auto* app = AppKit::Application::shared())
        app->activateIgnoringOtherApps();
}

} // namespace

SRSessionsApplicationEnvironment::SRSessionsApplicationEnvironment(SRSessionsApplicationHooks hooks)
    : mHooks(std::move(hooks)),
      mDefaults(mHooks.defaults ? *mHooks.defaults : Foundation::UserDefaults::standard()),
      mFiles(mDefaults, *this, &mScheduler) {}

SRSessionsApplicationEnvironment::~SRSessionsApplicationEnvironment() {
    // An edit still open ends without reaching the controller, which may be gone.
    mEditorDidEnd = nullptr;
    if (mEditor && mEditor->controller().session())
        mEditor->cancel();
}

void SRSessionsApplicationEnvironment::setController(SRSessionsController& controller) {
    mController = &controller;
    mWindow = std::make_unique<SRSessionsWindow>(controller.table(), *this);
    mWindow->setActionHandler([this](int tag) { perform(tag); });
    mWindow->setValidator([this](int tag) { return mController->validateMenuItem(tag); });
    mWindow->tableWidget().setImageProvider(
        [this](const std::string& name) { return image(name); });
}

void SRSessionsApplicationEnvironment::perform(int tag) {
    if (!mController)
        return;
    SRSessionsController& c = *mController;
    switch (tag) {
    case SRSessionsTable::kRecordNowTag:
        return c.startSessionNow();
    case SRSessionsTable::kNewTag:
        return c.addSession();
    case SRSessionsTable::kDeleteTag:
        return c.removeSession();
    case SRSessionsTable::kEditTag:
        return c.editSession();
    case SRSessionsTable::kCloneTag:
        return c.duplicateSession();
    case SRSessionsTable::kScheduleTag:
        return c.scheduleSession();
    case SRSessionsTable::kUnscheduleTag:
        return c.unscheduleSession();
    case SRSessionsTable::kShareTag:
        return c.shareSession();
    case SRSessionsTable::kTimedRecordingTag:
        return c.timedRecording();
    default:
        return;
    }
}

std::shared_ptr<AppKit::Image>
SRSessionsApplicationEnvironment::image(const std::string& name) const {
    return mHooks.images ? mHooks.images(name) : nullptr;
}

// ---- the recording controller and the log ----

SRRecState SRSessionsApplicationEnvironment::currentState() const {
    return mHooks.recController ? mHooks.recController->currentState() : kidl;
}

void SRSessionsApplicationEnvironment::recordWithSession(const std::shared_ptr<SRSession>& session,
                                                         bool now) {
    if (mHooks.recController)
        mHooks.recController->recordWithSession(session, now);
}

void SRSessionsApplicationEnvironment::addQueuedSession(const std::shared_ptr<SRSession>& session) {
    if (mHooks.recController)
        mHooks.recController->addQueuedSession(session);
}

void SRSessionsApplicationEnvironment::stopAndQuit() {
    if (mHooks.recController)
        mHooks.recController->stopAndQuit();
}

void SRSessionsApplicationEnvironment::postStopPlayThru() {
    Foundation::NotificationCenter::defaultCenter().post(kSRRecorderStopPlayThru);
}

void SRSessionsApplicationEnvironment::logWarning(const std::string& title,
                                                  const std::string& message) {
    if (mHooks.logWarning)
        mHooks.logWarning(title, message);
    else
        SRAppServices::shared().logWarning(title, message);
}

void SRSessionsApplicationEnvironment::logError(const std::string& title,
                                                const std::string& message) {
    if (mHooks.logError)
        mHooks.logError(title, message);
    else
        SRAppServices::shared().logError(title, message);
}

// ---- packages and the calendar ----

std::optional<SRSessionsEnvironment::PackageReading>
SRSessionsApplicationEnvironment::readPackage(const std::string& path) {
    auto bytes = Foundation::FileManager::readFile(path, SRPackagedSession::kMaxFileBytes);
    const auto package = bytes ? SRPackagedSession::packageWithData(*bytes) : nullptr;
    if (!package)
        return std::nullopt;
    return PackageReading{std::move(*bytes),
                          names(package->preProcessor()) || names(package->postProcessor())};
}

bool SRSessionsApplicationEnvironment::openPackagedSession(const Foundation::Bytes& package) {
    return mFiles.openPackagedSession(SRPackagedSession::packageWithData(package));
}

void SRSessionsApplicationEnvironment::updateSessionFromiCal(SRSession& session) {
    mCalendar.updateSessionFromiCal(&session);
}

void SRSessionsApplicationEnvironment::removeEventsWithPath(const std::string& path) {
    mCalendar.removeEventsWithPath(path);
}

void SRSessionsApplicationEnvironment::setCalendarAgentNeeded(bool needed) {
    if (needed)
        SRCalendarAgentLogin::install();
    else
        SRCalendarAgentLogin::remove();
}

bool SRSessionsApplicationEnvironment::isCalendarAppRunning() const {
    return mHooks.calendarRunning ? mHooks.calendarRunning()
                                  : SRUtils::isApplicationRunning(kCalendarApplication);
}

// ---- the user defaults and the timed-recording dialog ----

bool SRSessionsApplicationEnvironment::sessionsWindowVisibleAtQuit() const {
    return mDefaults.boolForKey(SRSessionsWindow::kWindowVisibleKey);
}

std::shared_ptr<SRSession> SRSessionsApplicationEnvironment::newDefaultSession() {
    return SRSession::defaultSession(mDefaults);
}

std::optional<std::pair<Foundation::Date, Foundation::Date>>
SRSessionsApplicationEnvironment::runTimedRecordingDialog() {
    SRTimedRecordingController* dialog = nullptr;
    if (mHooks.timedRecordingController) {
        dialog = &mHooks.timedRecordingController();
    } else {
        if (!mTimedRecording) {
            mTimedRecording = std::make_unique<SRTimedRecordingController>();
            mTimedRecordingWindow = std::make_unique<SRTimedRecordingWindow>(*mTimedRecording);
        }
        dialog = mTimedRecording.get();
    }
    activateApplication();
    if (dialog->runModal() != SRTimedRecordingController::kOK)
        return std::nullopt;
    return std::pair(dialog->startDate(), dialog->endDate());
}

// ---- the sessions window ----

void SRSessionsApplicationEnvironment::placeWindow() {
    if (!mWindow)
        return;
    mWindow->setWindowPos(mDefaults, SRUtils::isFirstRun());
    AppKit::Window& window = mWindow->window();
    window.center();
    window.setFrameAutosaveName(SRSessionsController::kWindowAutosaveName);
    // The frame the window kept may lie on a screen that is gone; it would be out of reach.
    if (!SRSessionsWindow::frameIsOnScreen(window.frame()))
        window.center();
}

void SRSessionsApplicationEnvironment::storeWindowState() {
    if (mWindow)
        mWindow->storeState(mDefaults);
}

void SRSessionsApplicationEnvironment::orderSessionsWindowFront() {
    if (mWindow)
        mWindow->window().orderFront();
}

void SRSessionsApplicationEnvironment::showSessionsWindow() {
    if (!mWindow)
        return;
    mWindow->window().makeKeyAndOrderFront();
    activateApplication();
}

void SRSessionsApplicationEnvironment::reloadTable() {
    if (mWindow)
        mWindow->tableWidget().reload();
}

bool SRSessionsApplicationEnvironment::sessionsWindowVisible() const {
    return mWindow && mWindow->window().isVisible();
}

std::vector<std::size_t> SRSessionsApplicationEnvironment::selectedRows() const {
    return mWindow ? mWindow->tableWidget().selectedRows() : std::vector<std::size_t>{};
}

void SRSessionsApplicationEnvironment::selectLastRow() {
    if (mWindow && !sessions().empty())
        mWindow->tableWidget().selectRow(sessions().size() - 1);
}

void SRSessionsApplicationEnvironment::setDeleteButtonEnabled(bool enabled) {
    if (mWindow)
        mWindow->deleteButton()->setEnabled(enabled);
}

void SRSessionsApplicationEnvironment::askPackageTrust(std::function<void(bool ok)> done) {
    auto alert = std::make_shared<AppKit::Alert>();
    alert->setMessageText(localizedString("Unarchiving a Shared Session with Processing"));
    alert->setInformativeText(
        localizedString("Cancel if Shared Session is not from a trusted source."));
    alert->addButton(localizedString("OK"));
    alert->addButton(localizedString("Cancel"));
    if (!mWindow || !AppKit::Application::shared()) {
        done(false);
        return;
    }
    runAlertSheet(std::move(alert), mWindow->window(),
                  [done](int code) { done(code == AppKit::kAlertFirstButtonReturn); });
}

void SRSessionsApplicationEnvironment::showSheet(const std::string& title) {
    if (!mWindow || !AppKit::Application::shared())
        return;
    auto alert = std::make_shared<AppKit::Alert>();
    alert->setMessageText(title);
    alert->addButton(localizedString("OK"));
    runAlertSheet(std::move(alert), mWindow->window(), nullptr);
}

bool SRSessionsApplicationEnvironment::askStopAndQuit() {
    if (mHooks.askStopAndQuit)
        return mHooks.askStopAndQuit();
    return AppKit::runAlertPanel(localizedString("Recording in Progress"),
                                 localizedString("Would you like to stop the recording and quit?"),
                                 localizedString("Cancel"), localizedString("Stop and Quit"),
                                 "") == AppKit::kAlertAlternateReturn;
}

// ---- the session editor sheet ----

void SRSessionsApplicationEnvironment::makeEditor() {
    if (!mEditor)
        mEditor =
            std::make_unique<SRSessionEditor>(mDefaults, mHooks.editor, mHooks.editorServices);
}

void SRSessionsApplicationEnvironment::runEditorSheet(const std::shared_ptr<SRSession>& session,
                                                      std::function<void(bool okay)> didEnd) {
    makeEditor();
    mEditor->editSession(session);
    mEditorDidEnd = std::move(didEnd);
    // The editor ends its own sheet with 1 for OK, 0 for Cancel.
    if (auto* app = AppKit::Application::shared(); app && mWindow)
        app->beginSheet(mEditor->panel(), mWindow->window(),
                        [this](int code) { editorSheetEnded(code == 1); });
    else
        mEditor->panel().makeKeyAndOrderFront();
    mEditor->resetTabView();
    mEditor->runGainMeters();
}

void SRSessionsApplicationEnvironment::editorSheetEnded(bool okay) {
    auto didEnd = std::move(mEditorDidEnd);
    mEditorDidEnd = nullptr;
    if (didEnd)
        didEnd(okay);
}

// ---- the share panel ----

void SRSessionsApplicationEnvironment::runSharePanel(
    const SRSession& session, std::function<void(int code, const std::string& path)> didEnd) {
    if (!mAccessory) {
        mAccessory = std::make_unique<SRSavePackageAccessory>();
        mAccessory->awakeFromNib();
    }
    mFiles.prepareShare(session, *mAccessory);
    if (!mWindow || !AppKit::Application::shared())
        return;
    // A panel of the share before is not showing any more (sheets are one at a time).
    mSharePanel = std::make_unique<AppKit::SavePanel>();
    mSharePanel->setRequiredFileType(SRSessionFiles::kPackageExtension);
    QFileDialog* dialog = mSharePanel->dialog();
    mAccessoryWidget = new SRSavePackageAccessoryWidget(*mAccessory, dialog);
    if (auto* grid = qobject_cast<QGridLayout*>(dialog->layout()))
        grid->addWidget(mAccessoryWidget, grid->rowCount(), 0, 1, grid->columnCount());
    mAccessoryWidget->refresh();
    dialog->selectFile(QString::fromStdString(session.sessionDesc().value_or("")));
    AppKit::SavePanel* panel = mSharePanel.get();
    panel->beginSheet(mWindow->window(), "", [panel, didEnd = std::move(didEnd)](int code) {
        didEnd(code, panel->filename());
    });
}

void SRSessionsApplicationEnvironment::sharePanelDidEnd(int code, const SRSession* selected,
                                                        const std::string& path) {
    if (mAccessory)
        mFiles.sharePanelDidEnd(code, selected, *mAccessory, path);
}

// ---- the toolbar and the menus ----

void SRSessionsApplicationEnvironment::setToolbarRecording(bool recording) {
    if (mHooks.setToolbarRecording)
        mHooks.setToolbarRecording(recording);
}

void SRSessionsApplicationEnvironment::toggleToolbarShown() {
    if (mHooks.toggleToolbarShown)
        mHooks.toggleToolbarShown();
}

void SRSessionsApplicationEnvironment::customizeToolbar() {
    if (mHooks.customizeToolbar)
        mHooks.customizeToolbar();
}

void SRSessionsApplicationEnvironment::updateSessionsMenus(const std::vector<std::string>& titles,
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

void SRSessionsApplicationEnvironment::updateSessionsMenus() {
    if (mController)
        mController->updateSessionsMenus();
}
