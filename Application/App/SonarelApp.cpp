#include "SonarelApp.h"

#include "AppKit/Alert.h"
#include "AppleScript/ScriptServer.h"
#include "Recording/AudioInput/SRMacAudioSingleton.h"
#include "AudioSupport/AudioSupport.h"
#include "Calendar/CalendarScripting.h"
#include "Sessions/Calendar/SRiCalCommands.h"
#include "Application/Dialogs/SRAboutBoxController.h"
#include "Application/Dialogs/SREqualizerController.h"
#include "Application/Dialogs/SRPrefsController.h"
#include "Application/Dialogs/SRVersionNotice.h"
#include "Application/Dialogs/SRWaitingPanel.h"
#include "Foundation/LocalizedString.h"
#include "Foundation/RunLoop.h"
#include "IOKit/IOKitHIDWatcher.h"
#include "IOKit/IOKitServices.h"
#include "Application/MainWindow/SRMainController.h"
#include "Application/MainWindow/SRMenuController.h"
#include "Application/MainWindow/SRToolbarController.h"
#include "Application/MainWindow/SRToolbarView.h"
#include "SRAppEditorServices.h"
#include "SRAppRecordingUI.h"
#include "Application/SRErrorLogController.h"
#include "Application/SRHistoryController.h"
#include "Application/SRLogRouter.h"
#include "SRPrefsEditorAdapter.h"
#include "SRSettingsNumbers.h"
#include "SessionModel/SRSession.h"
#include "Utils/SRUtils.h"
#include "Application/Views/SRImageRepository.h"
#include "Application/Views/SRMainWindow.h"
#include "Sessions/Views/SRTimedRecordingWindow.h"
#include "Sessions/Window/SRSessionsAppDelegate.h"
#include "Sessions/Window/SRSessionsApplicationEnvironment.h"
#include "Sessions/Window/SRSessionsController.h"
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
constexpr const char* kApplicationIcon = "SRP-icon";

// The controller window's controller as the application object asks it.
class MainControllerFaces final : public SRControllerWindow {
public:
    explicit MainControllerFaces(SRMainController& controller) : mController(controller) {}
    void showTimedRecordingButton() override { mController.showTimedRecordingButton(); }
    void showNormalRecordingButton() override { mController.showNormalRecordingButton(); }
    void showController() override { mController.showController(); }
    void hideController() override { mController.hideController(); }

private:
    SRMainController& mController;
};

// The sessions toolbar's buttons and item rules, forwarded to the sessions controller.
class SessionsToolbarForwarder final : public SRToolbarSessions {
public:
    SessionsToolbarForwarder(SRSessionsController& controller, SRSessionsEnvironment& environment)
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
    SRSessionsEnvironment& mEnvironment;
};

} // namespace

SonarelApp* SonarelApp::shared() {
    return gShared;
}

SonarelApp::SonarelApp(int& argc, char** argv, SonarelAppOptions options)
    : AppKit::Application(argc, argv), mOptions(std::move(options)),
      mDefaults(mOptions.defaults ? mOptions.defaults : &Foundation::UserDefaults::standard()) {
    gShared = this;
    // What goes wrong before the error log exists is kept for it.
    SRAppServices::keepEarlyEntries();
    // The name the desktop shows for the windows and alerts, whatever the program file is called.
    QGuiApplication::setApplicationDisplayName(QString::fromUtf8(kSRApplicationName));
    // Before anything touches the temporary folders that a running instance uses.
    if (!mOptions.singleInstance.empty()) {
        const auto claim = becomeSingleInstance(mOptions.singleInstance);
        if (claim != AppKit::SingleInstance::Result::Primary) {
            mHandedOver = true;
            if (claim == AppKit::SingleInstance::Result::Failed) {
                // Neither the one copy nor able to reach it: starting would risk the running
                // copy's recording, so this start touches nothing and ends.
                mInstanceFailed = true;
                std::fprintf(stderr, "Sonarel Pro does not start: %s.\n",
                             instanceFailure().c_str());
            }
            return;
        }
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
        hooks.repository = [this](const std::string& key) { return getImage(key); };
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
    mImages = std::make_unique<SRImageRepository>([] { return SRUtils::getThemeTint(); });
    created("SRImageRepository");
    // What the bundle's icon is elsewhere: the windows, the tray and the dialogs show it.
    setApplicationIconImage(AppKit::Image::named(kApplicationIcon));

    if (SRSession::storeNewDefaultSessionIfAbsent(*mDefaults)) {
        mDefaults->synchronize();
        created("DefaultSession");
    }
    beginVersionCheck();
}

SonarelApp::~SonarelApp() {
    if (mOptionCheckTimer) {
        mOptionCheckTimer->invalidate();
    }
    mVersionNotice.reset();
    if (mScriptServer) {
        mScriptServer->stop();
    }
    mObservers.clear();
    mMainController = nullptr;
    mMainWindowFaces.reset();
    mMainWindowController.reset();
    mMenuController.reset();
    mServices.reset();
    mRecController.reset();
    SRSetApplicationMacAudioSingleton(nullptr);
    SRiTunesCommands::setDefaultWaitingPanel({});
    SRiCalCommands::setDefaultWaitingPanel({});
    if (gShared == this) {
        gShared = nullptr;
    }
}

void SonarelApp::created(std::string_view name) const {
    if (mOptions.onCreated) {
        mOptions.onCreated(name);
    }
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

void SonarelApp::beginVersionCheck() {
    auto server = mDefaults->stringForKey("TrackerServer");
    Tracker_SetServerText(server ? server->c_str() : nullptr);
    SRVersionNotice::Options notice;
    notice.query = mOptions.versionQuery ? mOptions.versionQuery() : makeTrackerVersionQuery();
    notice.currentState = [this] { return std::uint32_t(currentState()); };
    mVersionNotice = std::make_unique<SRVersionNotice>(std::move(notice), *mDefaults);
    if (mVersionNotice->beginVersionCheck()) {
        created("VersionQuery");
    }
}

void SonarelApp::awakeFromNib() {
    if (mHandedOver) {
        return;
    }
    makeMenuController();
    scheduleVersionCheck();
    makeMainController();
    makeSessionsController();

    mEqualizerController = std::make_unique<SREqualizerController>(
        *mDefaults, [this](const std::string& key) { return getImage(key); });
    created("SREqualizerController");
    mHistoryController = std::make_unique<SRHistoryController>(*mDefaults);
    mHistoryController->awakeFromNib();
    created("SRHistoryController");
    mErrorsController = std::make_unique<SRErrorLogController>(*mDefaults);
    mErrorsController->awakeFromNib();
    created("SRErrorLogController");
    mLogRouter = std::make_unique<SRLogRouter>(*mErrorsController);
    mServices = std::make_unique<SRAppServicesAdapter>(
        *mLogRouter, *mHistoryController,
        [this] {
            terminate();
            return hasTerminated();
        },
        [this] {
            if (mSessionsEnvironment) {
                mSessionsEnvironment->checkSaveDir();
            }
        });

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

// A settings file that could not be read was set aside at start and every setting began from
// its default; the user learns it once, with where the damaged copy is. A single number that
// could not be read is put back to its default and told once, the other settings stay.
void SonarelApp::reportDamagedSettings() {
    for (const SRSettingsNumbers::Replaced& replaced : SRSettingsNumbers::repair(*mDefaults)) {
        logWarning(Foundation::localizedString("Setting Reset"),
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
    mScriptServer = ScriptServer::start(kSRApplicationName, *this, &error);
    if (!mScriptServer) {
        logWarning("Scripting is not available", error.message);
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

// The main menu's layout makes the menu controller before the application object wakes.
void SonarelApp::makeMenuController() {
    SRMenuEnvironment environment;
    environment.currentState = [this] { return std::uint32_t(currentState()); };
    environment.images = [this](const std::string& name) { return getImage(name); };
    environment.selectMacAudio = [this] {
        if (mMainWindowController) {
            mMainWindowController->selectMacAudio();
        }
    };
    environment.selectMicAudio = [this] {
        if (mMainWindowController) {
            mMainWindowController->selectMicAudio();
        }
    };
    environment.selectMacAndMicAudio = [this] {
        if (mMainWindowController) {
            mMainWindowController->selectMacAndMicAudio();
        }
    };
    // The sessions submenus and the toolbar items; the sessions window is made after the menus.
    environment.sessionsWindow = [this]() -> AppKit::Window* {
        SRSessionsWindow* window = mSessionsEnvironment ? mSessionsEnvironment->window() : nullptr;
        return window ? &window->window() : nullptr;
    };
    environment.sessionWithPath = [this](const std::string& path) {
        return mSessionsController ? mSessionsController->getSessionWithPath(path) : nullptr;
    };
    environment.runSessionWithPath = [this](const std::string& path) {
        if (mSessionsController) {
            mSessionsController->runSessionWithPath(path);
        }
    };
    environment.toggleToolbarShown = [this](AppKit::MenuItem& item) {
        if (mSessionsToolbar) {
            mSessionsToolbar->toggleToolbarShown(item);
        }
    };
    environment.customizeToolbar = [this](AppKit::MenuItem&) {
        if (mSessionsToolbar) {
            mSessionsToolbar->runToolbarCustomizationPalette();
        }
    };
    environment.showAboutBox = [this] { showAboutBox(); };
    environment.closeWindow = [this] { handleCloseWindow(); };
    environment.quit = [this] { terminate(); };
    mMenuController = std::make_unique<SRMenuController>(std::move(environment));
    mMenuController->install(*this);
    created("SRMenuController");
}

void SonarelApp::makeMainController() {
    SRMainEnvironment environment;
    environment.recording.currentState = [this] { return std::uint32_t(currentState()); };
    environment.recording.amountRecorded = [this] { return getAmountRecorded(); };
    environment.recording.timeRecorded = [this] { return getTimeRecorded(); };
    environment.recording.progress = [this] { return progress(); };
    environment.recording.leftLevel = [this] { return leftLevel(); };
    environment.recording.rightLevel = [this] { return rightLevel(); };
    environment.defaults = mDefaults;
    environment.images = [this](const std::string& name) { return getImage(name); };
    environment.isKextAvailable = [] { return SRUtils::isKextAvailable(); };
    environment.keyModifiers = mOptions.keyModifiers;
    // The icons are the platform's named images, not the repository's.
    environment.setApplicationIcon = [this](const std::string& name) {
        setApplicationIconImage(AppKit::Image::named(name));
    };
    mMainWindowController = std::make_unique<SRMainController>(std::move(environment));
    mMainWindowFaces = std::make_unique<MainControllerFaces>(*mMainWindowController);
    mMainController = mMainWindowFaces.get();
    created("SRMainController");
}

// The sessions controller registers its observers, loads its window (with the toolbar the
// "Sessions" layout holds) and becomes the application's delegate.
void SonarelApp::makeSessionsController() {
    SRSessionsApplicationHooks hooks;
    hooks.recController = mRecController.get();
    hooks.defaults = mDefaults;
    hooks.logWarning = [this](const std::string& title, const std::string& message) {
        logWarning(title, message);
    };
    hooks.logError = [this](const std::string& title, const std::string& message) {
        logError(title, message);
    };
    hooks.images = [this](const std::string& name) { return getImage(name); };
    hooks.updateSessionsMenus = [this](const std::vector<std::string>& titles,
                                       const std::vector<std::string>& paths,
                                       const std::vector<std::shared_ptr<AppKit::Image>>& icons) {
        if (mMenuController) {
            mMenuController->updateSessionsMenus(titles, paths, icons);
        }
    };
    hooks.setToolbarRecording = [this](bool recording) {
        if (mSessionsToolbar) {
            mSessionsToolbar->setRecording(recording);
        }
    };
    hooks.toggleToolbarShown = [this] {
        AppKit::MenuItem* item =
            mMenuController ? mMenuController->mainItemWithTag(kSRTagToggleToolbar) : nullptr;
        if (mSessionsToolbar && item) {
            mSessionsToolbar->toggleToolbarShown(*item);
        } else if (mSessionsToolbar) {
            mSessionsToolbar->setVisible(!mSessionsToolbar->isVisible());
        }
    };
    hooks.customizeToolbar = [this] {
        if (mSessionsToolbar) {
            mSessionsToolbar->runToolbarCustomizationPalette();
        }
    };
    hooks.timedRecordingController = [this]() -> SRTimedRecordingController& {
        return timedRecordingController();
    };
    hooks.editor = editorHooks();
    mSessionsEditorServices = std::make_unique<SRAppEditorServices>(
        *mDefaults, [this](const std::string& key) { return getImage(key); });
    hooks.editorServices = mSessionsEditorServices->services();
    mSessionsEnvironment = std::make_unique<SRSessionsApplicationEnvironment>(std::move(hooks));
    mSessionsController = std::make_unique<SRSessionsController>(*mSessionsEnvironment);
    mSessionsEnvironment->setController(*mSessionsController);

    SRSessionsWindow& window = *mSessionsEnvironment->window();
    mSessionsToolbarForwarder =
        std::make_unique<SessionsToolbarForwarder>(*mSessionsController, *mSessionsEnvironment);
    SRToolbarEnvironment toolbar;
    toolbar.currentState = [this] { return std::uint32_t(currentState()); };
    toolbar.images = [this](const std::string& name) { return getImage(name); };
    toolbar.defaults = mDefaults;
    mSessionsToolbar = std::make_unique<SRToolbarController>(*mSessionsToolbarForwarder,
                                                             &window.window(), std::move(toolbar));
    mSessionsToolbar->awakeFromNib();
    mSessionsToolbarView = std::make_unique<SRToolbarView>(*mSessionsToolbar);
    window.setToolbar(mSessionsToolbarView.get());

    mSessionsController->awakeFromNib();
    mSessionsDelegate = std::make_unique<SRSessionsAppDelegate>(*mSessionsController);
    setDelegate(mSessionsDelegate.get());
    created("SRSessionsController");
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
            return std::make_unique<SRPrefsEditorAdapter>(
                *mDefaults, editorHooks(),
                [this](const std::string& key) { return getImage(key); });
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
    if (!mTimedRecordingController) {
        mTimedRecordingController = std::make_unique<SRTimedRecordingController>();
        mTimedRecordingWindow =
            std::make_unique<SRTimedRecordingWindow>(*mTimedRecordingController);
        created("SRTimedRecordingController");
    }
    return *mTimedRecordingController;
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
    return status;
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

// ---- modal-window stack ----

int SonarelApp::runModalForWindow(AppKit::Window& window) {
    Foundation::NotificationCenter::defaultCenter().post(kSRAppBeginModal);
    mModalStack.push_back(&window);
    int code = AppKit::Application::runModalForWindow(window);
    // A run that ended without our stop or abort (its window went away) still ends for the
    // menus and controls that were disabled for it.
    if (!mModalStack.empty() && mModalStack.back() == &window) {
        popModalWindow(&window);
        Foundation::NotificationCenter::defaultCenter().post(kSRAppEndModal);
    }
    return code;
}

void SonarelApp::popModalWindow(AppKit::Window* window) {
    if (!mModalStack.empty() && mModalStack.back() == window) {
        mModalStack.pop_back();
    }
}

void SonarelApp::stopModalWithCode(int code) {
    Foundation::NotificationCenter::defaultCenter().post(kSRAppEndModal);
    if (mModalStack.empty()) {
        return;
    }
    mModalStack.pop_back();
    AppKit::Application::stopModalWithCode(code);
}

void SonarelApp::abortModal() {
    Foundation::NotificationCenter::defaultCenter().post(kSRAppEndModal);
    if (mModalStack.empty()) {
        return;
    }
    mModalStack.pop_back();
    // The inherited abort stops through the virtual stop, which would announce it again.
    AppKit::Application::stopModalWithCode(AppKit::kModalResponseAbort);
}

void SonarelApp::maintainModalWindowOrder() {
    for (std::size_t i = 1; i < mModalStack.size(); ++i) {
        mModalStack[i]->orderAbove(*mModalStack[i - 1]);
    }
}

// ---- option key ----

void SonarelApp::sendEvent(const AppKit::ApplicationEvent& event) {
    if (mMainController && event.type == AppKit::ApplicationEvent::Type::FlagsChanged) {
        if (event.modifiers & AppKit::kOptionKey) {
            mMainController->showTimedRecordingButton();
        } else {
            mMainController->showNormalRecordingButton();
        }
    }
    AppKit::Application::sendEvent(event);
}

void SonarelApp::appBecameBackground() {
    if (mOptionCheckTimer) {
        return;
    }
    mOptionCheckTimer = Foundation::RunLoop::main().scheduleTimer(
        0.2, true, Foundation::RunLoopMode::Default,
        [this](Foundation::Timer&) { optionKeyChecker(); });
}

void SonarelApp::appBecameFrontmost() {
    if (mOptionCheckTimer) {
        mOptionCheckTimer->invalidate();
        mOptionCheckTimer.reset();
    }
}

void SonarelApp::optionKeyChecker() {
    unsigned modifiers = mOptions.keyModifiers ? mOptions.keyModifiers() : currentKeyModifiers();
    bool down = (modifiers & AppKit::kOptionKey) != 0;
    if (down == mOptionDown) {
        return;
    }
    mOptionDown = down;
    if (!mMainController) {
        return;
    }
    if (down) {
        mMainController->showTimedRecordingButton();
    } else {
        mMainController->showNormalRecordingButton();
    }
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
    if (SRUtils::isApplicationRunning("iCal")) {
        removeOldCalendarEvents();
    }
    mDefaults->setObject("SonarelFirstRun", false);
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

std::shared_ptr<AppKit::Image> SonarelApp::getImage(const std::string& name) const {
    return mImages ? mImages->valueForKey(name) : nullptr;
}

SRRecState SonarelApp::currentState() const {
    return mRecController ? mRecController->currentState() : kidl;
}

float SonarelApp::progress() const {
    return mRecController ? mRecController->progress() : 0.0f;
}

float SonarelApp::leftLevel() const {
    return mRecController ? mRecController->leftLevel() : 0.0f;
}

float SonarelApp::rightLevel() const {
    return mRecController ? mRecController->rightLevel() : 0.0f;
}

std::uint32_t SonarelApp::getAmountRecorded() const {
    return mRecController ? mRecController->amountRecorded() : 0;
}

std::uint32_t SonarelApp::getTimeRecorded() const {
    return mRecController ? mRecController->timeRecorded() : 0;
}
