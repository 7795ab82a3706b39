#pragma once
// The application object: starts the common library, the system-audio source, the recording
// controller and the named images; sends the product-version query and, once the main nib has
// loaded, looks for its answer; loads the windows that live for the whole run and makes the
// about box and the timed-recording dialog on first use; runs modal windows over its modal
// stack (SRModalStack) and hands the option key to its watch (SROptionKeyWatch); does its own
// work at quit; hands scripts to its script target (SRScriptTarget) and routes log messages into
// the error log. Main thread.

#include "AppKit/Application.h"
#include "AppleScript/ScriptErrors.h"
#include "Application/MainWindow/SRAppRoles.h"
#include "Application/SRNotificationNames.h"
#include "Application/Views/SRViewNotifications.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/Timer.h"
#include "Foundation/UserDefaults.h"
#include "Recording/SRRecController.h"
#include "SRAppRecordingStatus.h"
#include "SRAppServicesAdapter.h"
#include "SRModalStack.h"
#include "SROptionKeyWatch.h"
#include "SRScriptTarget.h"
#include "Sessions/Editor/SRSessionEditorController.h"
#include "Utils/SRProductInfo.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class IOKitHIDWatcher;
class ScriptServer;
class SRAboutBoxController;
class SRAppEditorServices;
class SRAppSessionsChrome;
class SREqualizerController;
class SRErrorLogController;
class SRHistoryController;
class SRImageRepository;
class SRLogRouter;
class SRMacAudioSingleton;
class SRMainController;
class SRMenuController;
class SRMenuSessionsAdapter;
class SRPrefsController;
class SRSession;
class SRSessionsAppDelegate;
class SRSessionsApplicationEnvironment;
class SRSessionsController;
class SRToolbarController;
class SRToolbarSessions;
class SRToolbarView;
class SRTimedRecordingController;
class SRTimedRecordingWindow;
class SRVersionNotice;
class SRVersionQuery;


struct SonarelAppOptions {
    // Claims the one running instance for this identifier before anything else starts; a
    // second start hands its file arguments over and starts nothing. Empty: no claim.
    std::string singleInstance;
    Foundation::UserDefaults* defaults = nullptr; // nullptr: the standard defaults
    // Starts the common library; nullptr: Library_Startup.
    std::function<OSStatus()> libraryStartup;
    // The audio-support service, the IOKit run-loop performer, the USB radio watch and the
    // capture service probe. Tests that bring their own fakes leave them out.
    bool platformServices = true;
    // Listen for scripts on the per-user socket (tests call the ScriptTarget directly).
    bool scriptServer = true;
    SRRecControllerOptions recording;
    // The product-version query of the new-version notice; nullptr: the tracker client's.
    std::function<std::unique_ptr<SRVersionQuery>()> versionQuery;
    // The keyboard's modifier bits now; nullptr: the platform's.
    std::function<unsigned()> keyModifiers;
    // Shows the start-up failure to the user; nullptr: an alert panel.
    std::function<void(const std::string& message)> reportFailure;
    // Told the name of each object start-up makes, in order (for tests and diagnostics).
    std::function<void(std::string_view)> onCreated;
};

// The composition root: it makes the controllers in the order of start-up and hands each the
// roles it needs. It owns the concerns of its own: the named images, the application icon and
// the about box, closing the key window and quitting.
class SonarelApp final : public AppKit::Application,
                         public SRNamedImages,
                         public SRApplicationCommands,
                         public SRApplicationIcon {
public:
    // init: the start-up sequence up to the version query.
    SonarelApp(int& argc, char** argv, SonarelAppOptions options = {});
    ~SonarelApp() override;

    // The one application object; nullptr when none lives.
    static SonarelApp* shared();

    // The main nib has loaded: the windows that live for the whole run. Nothing when the
    // start was handed over to a running instance.
    void awakeFromNib();
    // Starts the application: reports a failed start-up and quits with status 1, else finishes
    // launching and runs until it terminates.
    int runApplication();
    // An interrupt or terminate signal (unattended, at logout): the running recording is
    // stopped and delivered, then the application quits without asking.
    void quitOnSignal();
    // Whether the common library started (everything that depends on it exists).
    bool libraryStarted() const { return mLibraryStatus == 0; }

    // ---- modal-window stack ----
    int runModalForWindow(AppKit::Window& window) override;
    void stopModalWithCode(int code) override;
    void abortModal() override;
    void maintainModalWindowOrder() { mModalStack.maintainOrder(); }
    const SRModalStack& modalStack() const { return mModalStack; }

    // ---- option key ----
    // Key events tell the option-key watch of the modifiers they change.
    void sendEvent(const AppKit::ApplicationEvent& event) override;
    void appBecameFrontmost() { mOptionKeyWatch.stopPolling(); }
    void appBecameBackground() { mOptionKeyWatch.startPolling(); }
    void optionKeyChecker() { mOptionKeyWatch.check(); }
    const SROptionKeyWatch& optionKeyWatch() const { return mOptionKeyWatch; }
    // The controller window's controller, once it exists (not owned); its record button follows
    // the option key.
    void setMainController(SRControllerWindow* controller) {
        mMainController = controller;
        mOptionKeyWatch.setController(controller);
        mScriptTarget.setControllerWindow(controller);
    }
    // The menus of the main menu and the dock menu, made with the main menu.
    SRMenuController* menuController() const { return mMenuController.get(); }
    // The floating controller window's controller made by awakeFromNib.
    SRMainController* mainWindowController() const { return mMainWindowController.get(); }

    // ---- menus and windows ----
    bool validateMenuItem(AppKit::MenuItem& item) override;
    void handleCloseWindow();
    void closeKeyWindow() override { handleCloseWindow(); }
    void quit() override { terminate(); }
    // A second start shows the controller window again, wherever the user had put it away.
    void reopen() override;
    void showPrefs();
    // Makes the about box on the first call, then shows it.
    void showAboutBox() override;
    // nullptr until the about box is first shown.
    SRAboutBoxController* aboutBoxController() const { return mAboutBoxController.get(); }
    // The timed-recording dialog, made with its window on the first call; the sessions
    // controller runs it.
    SRTimedRecordingController& timedRecordingController();
    // The new-version notice; nullptr when the common library did not start.
    SRVersionNotice* versionNotice() const { return mVersionNotice.get(); }

    // ---- quit ----
    void onQuit();

    // ---- log routing ----
    void logError(const std::string& title, const std::string& message);
    void logWarning(const std::string& title, const std::string& message);
    void logMessage(const std::string& title, const std::string& message);
    void showLog();

    // ---- accessors ----
    SRRecController* recController() const { return mRecController.get(); }
    const std::shared_ptr<SRMacAudioSingleton>& macAudioSingleton() const {
        return mMacAudioInputSingleton;
    }
    SRHistoryController* historyController() const { return mHistoryController.get(); }
    // The sessions window's controller, the application's delegate; made by awakeFromNib.
    SRSessionsController* sessionsController() const { return mSessionsController.get(); }
    // The sessions controller's window, files and calendar bridge.
    SRSessionsApplicationEnvironment* sessionsEnvironment() const {
        return mSessionsEnvironment.get();
    }
    // The sessions window's toolbar.
    SRToolbarController* sessionsToolbar() const { return mSessionsToolbar.get(); }
    SRErrorLogController* errorLogController() const { return mErrorsController.get(); }
    // nullptr until the preferences are first shown.
    SRPrefsController* prefsController() const { return mPrefsController.get(); }
    std::shared_ptr<AppKit::Image> getImage(const std::string& name) const;
    std::shared_ptr<AppKit::Image> namedImage(const std::string& name) const override {
        return getImage(name);
    }
    void showApplicationIcon(const std::string& name) override;
    void blinkApplicationIcon(const std::string& name) override;
    ScriptServer* scriptServer() const { return mScriptServer.get(); }

    // ---- the recording controller's values (idle and zero when there is none) ----
    SRRecState currentState() const;
    float progress() const;
    float leftLevel() const;
    float rightLevel() const;
    std::uint32_t getAmountRecorded() const;
    std::uint32_t getTimeRecorded() const;

    // ---- scripting ----
    // What the script server serves; tests drive it directly.
    SRScriptTarget& scriptTarget() { return mScriptTarget; }

private:
    // After the main loop ends: serves what the encoder threads still hand to the main thread,
    // so that a recording that ended with the run is let go on it.
    void serveEncoderHandBacks();
    void created(std::string_view name) const;
    // The start-up steps of init, in this order.
    bool claimSingleInstance();
    void startPlatformServices();
    void makeRecordingController();
    void makeImageRepository();
    void seedDefaultSession();
    void beginVersionCheck();
    void startScriptServer();
    void reportDamagedSettings();
    // The windows and controllers start-up makes after the recording controller, in this order.
    void scheduleVersionCheck(); // the new-version notice's 5 s timer
    void makeMenuController();
    void makeMainController();
    void makeSessionsController(); // the sessions window, the application's delegate
    void connectMenusToSessions();
    void makeWindowControllers(); // the equalizer, the history and the error log
    void makeLogRouting();
    // getImage as a function, for the controllers that take one.
    std::function<std::shared_ptr<AppKit::Image>(const std::string&)> imageLookup() const;
    void readyPrefs();
    // What the session editors (the sessions window's sheet, the preferences) ask of the
    // application.
    SRSessionEditorController::Hooks editorHooks();
    void removeOldCalendarEvents(); // the calendar bridge's clean-up at quit

    SonarelAppOptions mOptions;
    Foundation::UserDefaults* mDefaults;
    OSStatus mLibraryStatus = 0;
    std::unique_ptr<SRMenuController> mMenuController;
    // Another instance runs and has the file arguments, or could not be reached (then
    // runApplication ends with status 1); this one only ends.
    bool mHandedOver = false;
    bool mInstanceFailed = false;

    std::unique_ptr<SRRecController> mRecController;
    // Its values, idle and zero while there is no recording controller.
    SRAppRecordingStatus mRecordingStatus{mRecController};
    // Scripts reach the recording through the same slot and values.
    SRScriptTarget mScriptTarget{{*mDefaults, Foundation::NotificationCenter::defaultCenter(),
                                  mRecController, mRecordingStatus}};
    std::unique_ptr<SRPrefsController> mPrefsController;
    std::unique_ptr<SRAboutBoxController> mAboutBoxController;
    // The dialog's window refers to its controller: declared after it, it is destroyed first.
    // Owns the version-check timer.
    std::unique_ptr<SRVersionNotice> mVersionNotice;
    std::unique_ptr<SRErrorLogController> mErrorsController;
    std::unique_ptr<SRHistoryController> mHistoryController;
    // Lent to the sessions window's editor sheet, which the environment owns: made first, it
    // goes last.
    std::unique_ptr<SRAppEditorServices> mSessionsEditorServices;
    // The application around the sessions window, as the sessions controller asks it.
    std::unique_ptr<SRAppSessionsChrome> mSessionsChrome;
    // The sessions window: its environment outlives the controller, which outlives the
    // toolbar and the delegate that forward to it; the toolbar's view goes before the toolbar.
    std::unique_ptr<SRSessionsApplicationEnvironment> mSessionsEnvironment;
    std::unique_ptr<SRSessionsController> mSessionsController;
    std::unique_ptr<SRToolbarSessions> mSessionsToolbarForwarder;
    std::unique_ptr<SRToolbarController> mSessionsToolbar;
    std::unique_ptr<SRToolbarView> mSessionsToolbarView; // shown in the sessions window
    std::unique_ptr<SRSessionsAppDelegate> mSessionsDelegate;
    std::unique_ptr<SRMenuSessionsAdapter> mMenuSessions; // the menus' way to the sessions window
    std::unique_ptr<SREqualizerController> mEqualizerController;
    std::shared_ptr<SRMacAudioSingleton> mMacAudioInputSingleton;
    SRModalStack mModalStack{Foundation::NotificationCenter::defaultCenter()};
    std::unique_ptr<SRImageRepository> mImages;
    SROptionKeyWatch mOptionKeyWatch{Foundation::RunLoop::main(), [this] {
                                         return mOptions.keyModifiers ? mOptions.keyModifiers()
                                                                      : currentKeyModifiers();
                                     }};

    SRControllerWindow* mMainController = nullptr;
    std::unique_ptr<SRMainController> mMainWindowController;
    std::unique_ptr<SRLogRouter> mLogRouter;
    std::unique_ptr<SRAppServicesAdapter> mServices;
    std::unique_ptr<ScriptServer> mScriptServer;
    std::unique_ptr<IOKitHIDWatcher> mRadioWatcher;
    std::vector<Foundation::ObserverToken> mObservers;
};
