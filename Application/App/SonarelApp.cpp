#include "SonarelApp.h"

#include "AppKit/Alert.h"
#include "AppleScript/ScriptServer.h"
#include "Application/Dialogs/SRAboutBoxController.h"
#include "Application/Dialogs/SREqualizerController.h"
#include "Application/Dialogs/SRPrefsController.h"
#include "Application/Dialogs/SRVersionNotice.h"
#include "Application/Dialogs/SRWaitingPanel.h"
#include "Application/MainWindow/SRMainController.h"
#include "Application/MainWindow/SRMenuController.h"
#include "Application/MainWindow/SRToolbarController.h"
#include "Application/MainWindow/SRToolbarView.h"
#include "Application/SRErrorLogController.h"
#include "Application/SRHistoryController.h"
#include "Application/SRLogRouter.h"
#include "Application/Views/SRImageRepository.h"
#include "Application/Views/SRMainWindow.h"
#include "AudioSupport/AudioSupport.h"
#include "Calendar/CalendarApp.h"
#include "Calendar/CalendarScripting.h"
#include "Foundation/LocalizedString.h"
#include "Foundation/Log.h"
#include "Foundation/RunLoop.h"
#include "IOKit/IOKitHIDWatcher.h"
#include "IOKit/IOKitServices.h"
#include "Recording/AudioInput/SRMacAudioSingleton.h"
#include "Recording/SRConverter.h"
#include "SRAppEditorServices.h"
#include "SRAppRecordingUI.h"
#include "SRAppSessionsChrome.h"
#include "SRMenuSessionsAdapter.h"
#include "SRPrefsEditorAdapter.h"
#include "SRSettingsNumbers.h"
#include "SessionModel/SRSession.h"
#include "SessionModel/SRSettingReset.h"
#include "Sessions/Calendar/SRiCalCommands.h"
#include "Sessions/Views/SRTimedRecordingWindow.h"
#include "Sessions/Window/SRSessionsAppDelegate.h"
#include "Sessions/Window/SRSessionsApplicationEnvironment.h"
#include "Sessions/Window/SRSessionsController.h"
#include "Utils/SRUtils.h"
#include "core/Runtime.h"
#include "libAVCapture/AVCapture.h"
#include "net/TrackerSettings.h"

#include <QGuiApplication>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

SonarelApp* gShared = nullptr;

// The USB radio's vendor and product.
constexpr std::uint16_t kRadioVendorID = 0x077d;
constexpr std::uint16_t kRadioProductID = 0x627a;
// The menu item enabled only while a window is key.
constexpr int kKeyWindowMenuTag = 100;
// The application's own icon among the platform's named images.

// The sessions toolbar's buttons and item rules, forwarded to the sessions controller.
class SessionsToolbarForwarder final : public SRToolbarSessions {
public:
    SessionsToolbarForwarder(SRSessionsController& controller, SRSessionsView& environment)
        : mController(controller), mEnvironment(environment) {}
    int selectedRow() const override {
        const auto rows = mEnvironment.selectedRows();
        return rows.empty() ? -1 : int(rows.front());
    }
    int numberOfSelectedRows() const override { return int(mEnvironment.selectedRows().size()); }
    std::shared_ptr<SRSession> selectedSession() const override {
        return mController.selectedSession();
    }
    void addSession(SRToolbarController&) override { mController.addSession(); }
    void removeSession(SRToolbarController&) override { mController.removeSession(); }
    void editSession(SRToolbarController&) override { mController.editSession(); }
    void scheduleSession(SRToolbarController&) override { mController.scheduleSession(); }
    void unscheduleSession(SRToolbarController&) override { mController.unscheduleSession(); }
    void startSessionNow(SRToolbarController&) override { mController.startSessionNow(); }
    void shareSession(SRToolbarController&) override { mController.shareSession(); }
    void duplicateSession(SRToolbarController&) override { mController.duplicateSession(); }
    void timedRecording(SRToolbarController&) override { mController.timedRecording(); }

private:
    SRSessionsController& mController;
    SRSessionsView& mEnvironment;
};

} // namespace

SonarelApp* SonarelApp::shared() {
    return gShared;
}

// Start-up, in the order of this file: init claims the one running instance, starts the common
// library, then makes the system-audio source, the recording controller, the image repository
// and the default session, and sends the version query. awakeFromNib then makes the menus, the
// controller window, the sessions window with its toolbar, the equalizer, the history and the
// error log, handing each the roles of what was made before it and connecting the menus to each
// controller made after them.
SonarelApp::SonarelApp(int& argc, char** argv, SonarelAppOptions options)
    : AppKit::Application(argc, argv), mOptions(std::move(options)),
      mDefaults(mOptions.defaults ? mOptions.defaults : &Foundation::UserDefaults::standard()) {
    gShared = this;
    // What goes wrong before the error log exists is kept for it.
    SRAppServices::keepEarlyEntries();
    // The name the desktop shows for the windows and alerts, whatever the program file is called.
    QGuiApplication::setApplicationDisplayName(QString::fromUtf8(kSRApplicationName));
    // Before anything touches the temporary folders that a running instance uses.
    if (!claimSingleInstance()) {
        return;
    }
    // Every helper-application bridge made from now on waits in a window that keeps the
    // others alive.
    SRWaitingPanel::installForBridges();
    auto& center = Foundation::NotificationCenter::defaultCenter();
    mObservers.push_back(center.addObserver(AppKit::kApplicationDidBecomeActiveNotification,
                                            nullptr, [this](auto&) { appBecameFrontmost(); }));
    mObservers.push_back(center.addObserver(AppKit::kApplicationDidResignActiveNotification,
                                            nullptr, [this](auto&) { appBecameBackground(); }));

    mLibraryStatus = mOptions.libraryStartup ? mOptions.libraryStartup() : Library_Startup();
    created("Library");
    if (mLibraryStatus != 0) {
        return;
    }

    std::srand(static_cast<unsigned>(std::time(nullptr)));
    mObservers.push_back(center.addObserver(AppKit::kApplicationWillTerminateNotification, nullptr,
                                            [this](auto&) { onQuit(); }));

    if (mOptions.platformServices) {
        startPlatformServices();
    }
    makeRecordingController();
    makeImageRepository();
    seedDefaultSession();
    beginVersionCheck();
}

// Returns whether this start is the one running instance; a second start hands over its file
// arguments and makes nothing.
bool SonarelApp::claimSingleInstance() {
    if (mOptions.singleInstance.empty()) {
        return true;
    }
    const auto claim = becomeSingleInstance(mOptions.singleInstance);
    if (claim == AppKit::SingleInstance::Result::Primary) {
        return true;
    }
    mHandedOver = true;
    if (claim == AppKit::SingleInstance::Result::Failed) {
        // Neither the one copy nor able to reach it: starting would risk the running copy's
        // recording, so this start touches nothing and ends.
        mInstanceFailed = true;
        std::fprintf(stderr, "Sonarel Pro does not start: %s.\n", instanceFailure().c_str());
    }
    return false;
}

// What the platform stand-ins need before the recording controller looks for devices: the
// system-audio service, IOKit notifications delivered on the main loop, the radio's HID
// devices and the probe the utilities use to find the capture service.
void SonarelApp::startPlatformServices() {
    IOKitSetRunLoopPerformer([](std::function<void()> block) {
        Foundation::performOnMainThread(std::move(block), false);
    });
    AudioSupport_Register();
    mRadioWatcher = IOKitHIDWatcher::Start(kRadioVendorID, kRadioProductID);
    SRUtils::setKextProbe(&AVCapture::AudioSupportAvailable);
    // The compiled script the calendar bridge calls, carried among the resources.
    Calendars::installCalendarScript();
}

// The shared system-audio source, then the recording controller with the windows it shows.
void SonarelApp::makeRecordingController() {
    mMacAudioInputSingleton = std::make_shared<SRMacAudioSingleton>();
    SRSetApplicationMacAudioSingleton(mMacAudioInputSingleton);
    created("SRMacAudioSingleton");
    SRRecControllerOptions recording = mOptions.recording;
    if (recording.defaults == nullptr) {
        recording.defaults = mDefaults;
    }
    std::shared_ptr<SRAppRecordingUI> windows;
    if (!recording.ui) {
        SRAppRecordingUI::Hooks hooks;
        hooks.repository = imageLookup();
        windows = std::make_shared<SRAppRecordingUI>(*mDefaults, std::move(hooks));
        recording.ui = windows;
    }
    // What an earlier run left is safe to take only when no other instance can be writing it.
    recording.recoverLeftRecordings = recording.recoverLeftRecordings || holdsInstanceClaim();
    mRecController = std::make_unique<SRRecController>(std::move(recording));
    if (windows) {
        windows->setController(mRecController.get());
    }
    created("SRRecController");
}

void SonarelApp::makeImageRepository() {
    mImages = std::make_unique<SRImageRepository>([] { return SRUtils::getThemeTint(); });
    created("SRImageRepository");
    // What the bundle's icon is elsewhere: the windows, the tray and the dialogs show it.
    setApplicationIconImage(AppKit::Image::named(kSRApplicationIcon));
}

// A "DefaultSession" already there, however old, is left alone; a new one is written at once.
void SonarelApp::seedDefaultSession() {
    if (SRSession::storeNewDefaultSessionIfAbsent(*mDefaults)) {
        mDefaults->synchronize();
        created(kSRDefaultSessionKey);
    }
}

void SonarelApp::beginVersionCheck() {
    auto server = mDefaults->stringForKey("TrackerServer");
    Tracker_SetServerText(server ? server->c_str() : nullptr);
    SRVersionNotice::Options notice;
    notice.query = mOptions.versionQuery ? mOptions.versionQuery() : makeTrackerVersionQuery();
    notice.currentState = [&recording = mRecordingStatus] { return recording.currentState(); };
    mVersionNotice = std::make_unique<SRVersionNotice>(std::move(notice), *mDefaults);
    if (mVersionNotice->beginVersionCheck()) {
        created("VersionQuery");
    }
}

// The main nib has loaded: the menus first, as the main menu's layout makes them, then the
// windows that live for the whole run. A controller made later is connected to the menus as
// soon as it exists.
void SonarelApp::awakeFromNib() {
    if (mHandedOver) {
        return;
    }
    makeMenuController();
    scheduleVersionCheck();
    makeMainController();
    makeSessionsController();
    connectMenusToSessions();
    makeWindowControllers();
    makeLogRouting();

    mObservers.push_back(Foundation::NotificationCenter::defaultCenter().addObserver(
        kSRShowPreferences, nullptr, [this](auto&) { showPrefs(); }));

    reportDamagedSettings();
    // Installed applications are read from the desktop files whenever they are asked for, so
    // there is no list to refresh here.
    if (!SRUtils::isKextAvailable()) {
        logWarning(Foundation::localizedString("KEXT not Found.  Unable to Record from Mac Audio"),
                   Foundation::localizedString(
                       "Re-install Sonarel Pro in order to record from Mac Audio"));
    }
    if (mOptions.scriptServer) {
        startScriptServer();
    }
}

// Looks every 5 s, in the default mode only, whether the version query has been answered.
// Without the common library no query went out and nothing is scheduled.
void SonarelApp::scheduleVersionCheck() {
    if (!mVersionNotice) {
        return;
    }
    mVersionNotice->scheduleVersionCheck();
    created("VersionCheckTimer");
}

// The main menu's layout makes the menu controller before the application object wakes. The
// source items and the sessions items are connected once their controllers exist.
void SonarelApp::makeMenuController() {
    SRMenuRoles roles;
    roles.recording = &mRecordingStatus;
    roles.images = this;
    roles.application = this;
    roles.defaults = mDefaults;
    mMenuController = std::make_unique<SRMenuController>(std::move(roles));
    mMenuController->install(*this);
    created("SRMenuController");
}

void SonarelApp::makeMainController() {
    SRMainRoles roles;
    roles.recording = &mRecordingStatus;
    roles.images = this;
    roles.icon = this;
    roles.defaults = mDefaults;
    roles.platform.keyModifiers = mOptions.keyModifiers;
    mMainWindowController = std::make_unique<SRMainController>(std::move(roles));
    setMainController(mMainWindowController.get());
    mMenuController->connectSourceSelection(*mMainWindowController);
    created("SRMainController");
}

// The sessions controller registers its observers, loads its window (with the toolbar the
// "Sessions" layout holds) and becomes the application's delegate.
void SonarelApp::makeSessionsController() {
    mSessionsChrome = std::make_unique<SRAppSessionsChrome>(
        *mDefaults, *this, *mMenuController, [this](std::string_view name) { created(name); });

    SRSessionsApplicationHooks hooks;
    hooks.recController = mRecController.get();
    hooks.defaults = mDefaults;
    hooks.window.images = imageLookup();
    hooks.window.editor = editorHooks();
    mSessionsEditorServices = std::make_unique<SRAppEditorServices>(*mDefaults, imageLookup());
    hooks.window.editorServices = mSessionsEditorServices->services();
    mSessionsEnvironment = std::make_unique<SRSessionsApplicationEnvironment>(std::move(hooks));
    mSessionsController =
        std::make_unique<SRSessionsController>(mSessionsEnvironment->roles(*mSessionsChrome));
    mSessionsEnvironment->setController(*mSessionsController);

    SRSessionsWindow& window = *mSessionsEnvironment->window();
    mSessionsToolbarForwarder = std::make_unique<SessionsToolbarForwarder>(
        *mSessionsController, mSessionsEnvironment->sheets());
    SRToolbarEnvironment toolbar;
    toolbar.recording = &mRecordingStatus;
    toolbar.images = this;
    toolbar.defaults = mDefaults;
    mSessionsToolbar = std::make_unique<SRToolbarController>(*mSessionsToolbarForwarder,
                                                             &window.window(), std::move(toolbar));
    mSessionsToolbar->awakeFromNib();
    mSessionsChrome->connectToolbar(*mSessionsToolbar,
                                    mMenuController->mainItemWithTag(kSRTagToggleToolbar));
    mSessionsToolbarView = std::make_unique<SRToolbarView>(*mSessionsToolbar);
    window.setToolbar(mSessionsToolbarView.get());
    // A way to the menus that hiding the controller and the toolbar does not take away: a right
    // click in the sessions window outside its list opens the main menu, as on the controller.
    if (mainMenu() != nullptr) {
        window.window().setMenu(mainMenu());
    }

    mSessionsController->awakeFromNib();
    mSessionsDelegate = std::make_unique<SRSessionsAppDelegate>(*mSessionsController);
    setDelegate(mSessionsDelegate.get());
    created("SRSessionsController");
}

// The menus' session items and toolbar items act on the sessions window from now on.
void SonarelApp::connectMenusToSessions() {
    mMenuSessions =
        std::make_unique<SRMenuSessionsAdapter>(*mSessionsController, *mSessionsEnvironment);
    mMenuController->connectSessions(*mMenuSessions, *mSessionsToolbar);
}

void SonarelApp::makeWindowControllers() {
    mEqualizerController = std::make_unique<SREqualizerController>(*mDefaults, imageLookup());
    created("SREqualizerController");
    mHistoryController = std::make_unique<SRHistoryController>(*mDefaults);
    mHistoryController->awakeFromNib();
    created("SRHistoryController");
    mErrorsController = std::make_unique<SRErrorLogController>(*mDefaults);
    mErrorsController->awakeFromNib();
    created("SRErrorLogController");
    mScriptTarget.setHistory(mHistoryController.get());
}

// What the lower layers log, record in the history or ask of the application goes to the
// error log, the history and the sessions window made before.
void SonarelApp::makeLogRouting() {
    mLogRouter = std::make_unique<SRLogRouter>(*mErrorsController);
    mServices = std::make_unique<SRAppServicesAdapter>(
        *mLogRouter, *mHistoryController,
        [this] {
            terminate();
            return hasTerminated();
        },
        [&sessions = *mSessionsEnvironment] { sessions.files().checkSaveDir(); });
}

// A settings file that could not be read was set aside at start and every setting began from
// its default; the user learns it once, with where the damaged copy is. A single number that
// could not be read is put back to its default and told once, the other settings stay.
void SonarelApp::reportDamagedSettings() {
    for (const SRSettingsNumbers::Replaced& replaced : SRSettingsNumbers::repair(*mDefaults)) {
        logWarning(Foundation::localizedString(kSRSettingResetTitle),
                   SRSettingsNumbers::describe(replaced));
    }
    auto copy = mDefaults->damagedCopyPath();
    if (!copy) {
        return;
    }
    // The copy is made when the settings are next written; make it now, so the message holds.
    mDefaults->synchronize();
    logWarning(Foundation::localizedString("Settings Reset"),
               Foundation::localizedString("The settings file could not be read, so every "
                                           "setting is back to its default. The damaged file "
                                           "is kept as ") +
                   *copy + ".");
}

void SonarelApp::startScriptServer() {
    ScriptError error;
    mScriptServer = ScriptServer::start(kSRApplicationName, mScriptTarget, &error);
    if (!mScriptServer) {
        logWarning("Scripting is not available", error.message);
        return;
    }
    // Scripts run with other runtime or temporary folders (a login shell, a cron job) reach
    // this copy as well: the single instance is per home, and so is the published socket.
    std::string problem;
    if (!mScriptServer->publish(&problem)) {
        Foundation::log("scripts of other environments cannot reach this copy: " + problem);
    }
    created("ScriptServer");
}

SRSessionEditorController::Hooks SonarelApp::editorHooks() {
    SRSessionEditorController::Hooks hooks;
    hooks.source.kextAvailable = [] { return SRUtils::isKextAvailable(); };
    hooks.source.logWarning = [this](const std::string& title, const std::string& message) {
        logWarning(title, message);
    };
    return hooks;
}

// The preferences embed a session editor of their own, made when they are first shown.
void SonarelApp::readyPrefs() {
    if (!mPrefsController) {
        mPrefsController = std::make_unique<SRPrefsController>(*mDefaults, [this] {
            return std::make_unique<SRPrefsEditorAdapter>(*mDefaults, editorHooks(), imageLookup());
        });
        created("SRPrefsController");
    }
}

void SonarelApp::showAboutBox() {
    if (!mAboutBoxController) {
        mAboutBoxController = std::make_unique<SRAboutBoxController>();
        created("SRAboutBoxController");
    }
    mAboutBoxController->showAboutBox();
}

SRTimedRecordingController& SonarelApp::timedRecordingController() {
    return mSessionsChrome->timedRecordingController();
}

// A bridge of its own, so the clean-up does not depend on the sessions window having loaded.
void SonarelApp::removeOldCalendarEvents() {
    SRiCalCommands calendar;
    calendar.removeOldEvents(1);
}

int SonarelApp::runApplication() {
    if (mHandedOver) {
        return mInstanceFailed ? 1 : 0;
    }
    if (!libraryStarted()) {
        std::string message = "Sonarel Pro cannot start its library (error " +
                              std::to_string(mLibraryStatus) + ") and will quit.";
        if (mOptions.reportFailure) {
            mOptions.reportFailure(message);
        } else {
            AppKit::Alert alert;
            alert.setAlertStyle(AppKit::AlertStyle::Critical);
            alert.setMessageText("Sonarel Pro could not start");
            alert.setInformativeText(message);
            alert.addButton("Quit");
            alert.runModal();
        }
        std::fprintf(stderr, "%s\n", message.c_str());
        return 1;
    }
    Library_SetQuitHandler([](int) {
        Foundation::performOnMainThread(
            [] {
                if (SonarelApp* app = SonarelApp::shared()) {
                    app->quitOnSignal();
                }
            },
            false);
    });
    const int status = run();
    Library_SetQuitHandler(nullptr);
    serveEncoderHandBacks();
    return status;
}

void SonarelApp::serveEncoderHandBacks() {
    // A recording that ended just before the quit is let go by its encoder thread through the
    // main loop, which no longer runs; its buffer folder goes only with the recorder.
    // No timer fires any more: nothing starts after the application has terminated.
    constexpr double kHandBackSeconds = 5.0;
    auto& loop = Foundation::RunLoop::main();
    loop.serveHandedOver(loop.now().addingTimeInterval(kHandBackSeconds),
                         [] { return SRConverter::encoderThreadsRunning() == 0; });
}

void SonarelApp::quitOnSignal() {
    const SRRecState state = mRecController ? mRecController->currentState() : kidl;
    if (state == krec || state == kpas || state == kcon) {
        // The controller quits once the recording is delivered, asking nobody for its name. A
        // panel that asks for it already ends as a cancel would: the recording goes where a
        // cancelled panel leaves it, then the application quits.
        mRecController->stopAndQuit(true);
        endModalRuns();
        return;
    }
    terminate();
}

SonarelApp::~SonarelApp() {
    mOptionKeyWatch.stopPolling();
    mVersionNotice.reset();
    if (mScriptServer) {
        mScriptServer->stop();
    }
    mObservers.clear();
    // The menus go first: they refer to the controllers made after them.
    mMenuController.reset();
    setMainController(nullptr);
    mMainWindowController.reset();
    mServices.reset();
    mRecController.reset();
    SRSetApplicationMacAudioSingleton(nullptr);
    SRiTunesCommands::setDefaultWaitingPanel({});
    SRiCalCommands::setDefaultWaitingPanel({});
    if (gShared == this) {
        gShared = nullptr;
    }
}

// ---- modal-window stack ----

int SonarelApp::runModalForWindow(AppKit::Window& window) {
    mModalStack.begin(window);
    int code = AppKit::Application::runModalForWindow(window);
    mModalStack.returned(window);
    return code;
}

void SonarelApp::stopModalWithCode(int code) {
    if (mModalStack.stop()) {
        AppKit::Application::stopModalWithCode(code);
    }
}

void SonarelApp::abortModal() {
    if (mModalStack.stop()) {
        // The inherited abort stops through the virtual stop, which would announce it again.
        AppKit::Application::stopModalWithCode(AppKit::kModalResponseAbort);
    }
}

// ---- option key ----

void SonarelApp::sendEvent(const AppKit::ApplicationEvent& event) {
    if (event.type == AppKit::ApplicationEvent::Type::FlagsChanged) {
        mOptionKeyWatch.modifiersChanged(event.modifiers);
    }
    AppKit::Application::sendEvent(event);
}

// ---- menus and windows ----

bool SonarelApp::validateMenuItem(AppKit::MenuItem& item) {
    if (item.tag() == kKeyWindowMenuTag) {
        return keyWindow() != nullptr;
    }
    return true;
}

void SonarelApp::handleCloseWindow() {
    if (AppKit::Window* window = keyWindow()) {
        window->performClose();
    }
}

void SonarelApp::reopen() {
    // Shown as the menu's show item shows it, so the show/hide items follow.
    if (mMainWindowController && !mMainWindowController->window().isVisible()) {
        mMainWindowController->toggleShowController();
    }
    AppKit::Application::reopen();
}

void SonarelApp::showPrefs() {
    readyPrefs();
    mPrefsController->showPreferences();
}

// ---- quit ----

void SonarelApp::onQuit() {
    if (SRUtils::isApplicationRunning(Calendars::kApplicationName)) {
        removeOldCalendarEvents();
    }
    mDefaults->setBool(kSRSonarelFirstRun, false);
    // A recording that still runs is stopped and delivered before the process ends.
    if (mRecController) {
        mRecController->applicationWillTerminate();
    }
    if (mScriptServer) {
        mScriptServer->stop();
    }
}

// ---- log routing ----

void SonarelApp::logError(const std::string& title, const std::string& message) {
    SRAppServices::shared().logError(title, message);
}

void SonarelApp::logWarning(const std::string& title, const std::string& message) {
    SRAppServices::shared().logWarning(title, message);
}

void SonarelApp::logMessage(const std::string& title, const std::string& message) {
    SRAppServices::shared().logMessage(title, message);
}

void SonarelApp::showLog() {
    SRAppServices::shared().showLog();
}

// ---- accessors ----

void SonarelApp::created(std::string_view name) const {
    if (mOptions.onCreated) {
        mOptions.onCreated(name);
    }
}

std::shared_ptr<AppKit::Image> SonarelApp::getImage(const std::string& name) const {
    return mImages ? mImages->valueForKey(name) : nullptr;
}

std::function<std::shared_ptr<AppKit::Image>(const std::string&)> SonarelApp::imageLookup() const {
    return [this](const std::string& name) { return getImage(name); };
}

// The icons are the platform's named images, not the repository's.
void SonarelApp::showApplicationIcon(const std::string& name) {
    setApplicationIconImage(AppKit::Image::named(name));
}

// The tray shows the blink; the windows keep the icon the last state change gave them.
void SonarelApp::blinkApplicationIcon(const std::string& name) {
    setDockIconImage(AppKit::Image::named(name));
}

SRRecState SonarelApp::currentState() const {
    return mRecordingStatus.state();
}

float SonarelApp::progress() const {
    return mRecordingStatus.progress();
}

float SonarelApp::leftLevel() const {
    return mRecordingStatus.leftLevel();
}

float SonarelApp::rightLevel() const {
    return mRecordingStatus.rightLevel();
}

std::uint32_t SonarelApp::getAmountRecorded() const {
    return mRecordingStatus.amountRecorded();
}

std::uint32_t SonarelApp::getTimeRecorded() const {
    return mRecordingStatus.timeRecorded();
}
