#include "SRSessionsWindowSheets.h"

#include "SessionModel/SRSession.h"
#include "Sessions/Views/SRSavePackageAccessoryWidget.h"
#include "SRSessionsController.h"

#include "AppKit/Alert.h"
#include "AppKit/Application.h"
#include "AppKit/FilePanels.h"
#include "Foundation/LocalizedString.h"
#include "Foundation/RunLoop.h"
#include "Utils/SRUtilsDevices.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QPushButton>

using Foundation::localizedString;

namespace {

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

SRSessionsWindowSheets::SRSessionsWindowSheets(Foundation::UserDefaults& defaults,
                                               SRSessionsWindowSheetsHooks hooks)
    : mHooks(std::move(hooks)), mDefaults(defaults) {}

SRSessionsWindowSheets::~SRSessionsWindowSheets() {
    // An edit still open ends without reaching the controller, which may be gone.
    mEditorDidEnd = nullptr;
    if (mEditor && mEditor->controller().session())
        mEditor->cancel();
}

void SRSessionsWindowSheets::load(SRSessionsController& controller, SRSessionFiles& files) {
    mController = &controller;
    mFiles = &files;
    mWindow = std::make_unique<SRSessionsWindow>(controller.table());
    mWindow->setActionHandler([this](int tag) { perform(tag); });
    mWindow->setValidator([this](int tag) { return mController->validateMenuItem(tag); });
    mWindow->tableWidget().setImageProvider(mHooks.images);
}

void SRSessionsWindowSheets::perform(int tag) {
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

// ---- the sessions window ----

void SRSessionsWindowSheets::placeWindow() {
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

void SRSessionsWindowSheets::storeWindowState() {
    if (mWindow)
        mWindow->storeState(mDefaults);
}

void SRSessionsWindowSheets::orderSessionsWindowFront() {
    if (mWindow)
        mWindow->window().orderFront();
}

void SRSessionsWindowSheets::showSessionsWindow() {
    if (!mWindow)
        return;
    mWindow->window().makeKeyAndOrderFront();
    activateApplication();
}

void SRSessionsWindowSheets::reloadTable() {
    if (mWindow)
        mWindow->tableWidget().reload();
}

bool SRSessionsWindowSheets::sessionsWindowVisible() const {
    return mWindow && mWindow->window().isVisible();
}

std::vector<std::size_t> SRSessionsWindowSheets::selectedRows() const {
    return mWindow ? mWindow->tableWidget().selectedRows() : std::vector<std::size_t>{};
}

void SRSessionsWindowSheets::selectLastRow() {
    if (mWindow && mFiles && !mFiles->sessions().empty())
        mWindow->tableWidget().selectRow(mFiles->sessions().size() - 1);
}

void SRSessionsWindowSheets::setDeleteButtonEnabled(bool enabled) {
    if (mWindow)
        mWindow->deleteButton()->setEnabled(enabled);
}

void SRSessionsWindowSheets::askPackageTrust(std::function<void(bool ok)> done) {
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

void SRSessionsWindowSheets::showSheet(const std::string& title) {
    if (!mWindow || !AppKit::Application::shared())
        return;
    auto alert = std::make_shared<AppKit::Alert>();
    alert->setMessageText(title);
    alert->addButton(localizedString("OK"));
    runAlertSheet(std::move(alert), mWindow->window(), nullptr);
}

bool SRSessionsWindowSheets::askStopAndQuit() {
    if (mHooks.askStopAndQuit)
        return mHooks.askStopAndQuit();
    return AppKit::runAlertPanel(localizedString("Recording in Progress"),
                                 localizedString("Would you like to stop the recording and quit?"),
                                 localizedString("Cancel"), localizedString("Stop and Quit"),
                                 "") == AppKit::kAlertAlternateReturn;
}

// ---- the session editor sheet ----

void SRSessionsWindowSheets::makeEditor() {
    if (!mEditor)
        mEditor =
            std::make_unique<SRSessionEditor>(mDefaults, mHooks.editor, mHooks.editorServices);
}

void SRSessionsWindowSheets::runEditorSheet(const std::shared_ptr<SRSession>& session,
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

void SRSessionsWindowSheets::editorSheetEnded(bool okay) {
    auto didEnd = std::move(mEditorDidEnd);
    mEditorDidEnd = nullptr;
    if (didEnd)
        didEnd(okay);
}

// ---- the share panel ----

void SRSessionsWindowSheets::runSharePanel(
    const SRSession& session, std::function<void(int code, const std::string& path)> didEnd) {
    if (!mAccessory) {
        mAccessory = std::make_unique<SRSavePackageAccessory>();
        mAccessory->awakeFromNib();
    }
    if (mFiles)
        mFiles->prepareShare(session, *mAccessory);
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

void SRSessionsWindowSheets::sharePanelDidEnd(int code, const SRSession* selected,
                                              const std::string& path) {
    if (mAccessory && mFiles)
        mFiles->sharePanelDidEnd(code, selected, *mAccessory, path);
}

void SRSessionsWindowSheets::updateSessionsMenus() {
    if (mController)
        mController->updateSessionsMenus();
}
