#pragma once
// The application object: made once per process on top of QApplication, it hosts the main run
// loop in Qt's event loop, installs the host of the event-loop timers, posts the launch,
// activation and termination notifications, asks its delegate before it quits and opens files
// through it, runs modal loops (nested, each switching the run loop into its modal-panel
// mode), attaches sheets, validates menu items nobody else validates, shows the dock menu as a
// tray menu where the desktop has a tray, and keeps one running instance per user.
// Subclasses replace the virtual functions as their superclass's callers expect. Main thread.

#include "AppKit/ApplicationNotifications.h"
#include "AppKit/Event.h"
#include "AppKit/Image.h"
#include "AppKit/Menu.h"
#include "AppKit/SingleInstance.h"
#include "AppKit/Window.h"

#include <QIcon>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QApplication;
class QEventLoop;
class QObject;
class QSystemTrayIcon;

namespace Carbon {
class RunLoopTimerHost;
}

namespace AppKit {

class RunLoopHost;

// Results of modal runs that were not stopped with a code of the caller's.
inline constexpr int kModalResponseStop = -1000;
inline constexpr int kModalResponseAbort = -1001;

enum class TerminateReply { Cancel, Now, Later };

class Application;

class ApplicationDelegate {
public:
    virtual ~ApplicationDelegate() = default;
    // A file handed to the application (a start argument or a later start's argument).
    virtual bool openFile(Application&, const std::string&) { return false; }
    virtual TerminateReply shouldTerminate(Application&) { return TerminateReply::Now; }
};

class Application : public MenuValidator {
public:
    // Uses the QApplication that exists, else makes one from the arguments (which must outlive
    // the object).
    Application(int& argc, char** argv);
    ~Application() override;
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // The one application object; nullptr before it is made and after it is gone.
    static Application* shared();

    // Finishes launching and runs Qt's event loop until the application terminates; returns
    // the exit status.
    int run();
    // Posts did-finish-launching and hands the file arguments to the delegate. Called by run();
    // tests that drive the event loop themselves call it once.
    void finishLaunching();
    bool isRunning() const { return launched_ && !terminated_; }
    bool hasTerminated() const { return terminated_; }

    // Asks the delegate; on Now posts will-terminate, writes the user defaults and leaves the
    // event loop; on Later waits for replyToApplicationShouldTerminate.
    virtual void terminate();
    void replyToApplicationShouldTerminate(bool shouldTerminate);
    // SIGTERM and SIGINT terminate the application as the Quit menu item does.
    void terminateOnSignals();

    void setDelegate(ApplicationDelegate* delegate) { delegate_ = delegate; }
    ApplicationDelegate* delegate() const { return delegate_; }
    // The file arguments of the start (absolute paths), in order.
    const std::vector<std::string>& fileArguments() const { return fileArguments_; }

    bool isActive() const { return active_; }
    void activateIgnoringOtherApps();
    // Other applications' windows are the window manager's; nothing to do here.
    void hideOtherApplications() {}

    // Modal runs. runModalForWindow shows the window application-modal and returns the code
    // that stops its run; runs nest, the innermost being stopped first.
    virtual int runModalForWindow(Window& window);
    virtual void stopModalWithCode(int code);
    virtual void stopModal() { stopModalWithCode(kModalResponseStop); }
    virtual void abortModal();
    // The window of the innermost modal run; nullptr when none runs.
    Window* modalWindow() const;
    // How many modal runs are running (stopped ones that have not returned yet not counted).
    int modalDepth() const;

    // Sheets: the sheet shown window-modal on parent; endSheet hands the code to didEnd (which
    // usually orders the sheet out).
    void beginSheet(Window& sheet, Window& parent, std::function<void(int)> didEnd);
    void endSheet(Window& sheet, int returnCode);
    Window* attachedSheet(const Window& parent) const;

    Window* keyWindow() const { return Window::keyWindow(); }
    std::vector<Window*> windows() const { return Window::all(); }

    // The main menu: its key equivalents work in every window of the application.
    void setMainMenu(std::unique_ptr<Menu> menu);
    Menu* mainMenu() const { return mainMenu_.get(); }
    // The dock menu, shown from the tray icon where the desktop has a tray. Not owned.
    void setDockMenu(Menu* menu);
    Menu* dockMenu() const { return dockMenu_; }
    bool hasTrayIcon() const { return tray_ != nullptr; }
    void setApplicationIconImage(std::shared_ptr<Image> image);
    // The tray icon alone (the dock icon's place here) shows the image; the windows keep the
    // application's icon, which the window manager would redraw for every change.
    void setDockIconImage(std::shared_ptr<Image> image);
    const std::shared_ptr<Image>& applicationIconImage() const { return icon_; }

    // Items that nobody else validates are enabled.
    bool validateMenuItem(MenuItem& item) override;
    // Sees modifier-flag changes (and key presses) before they are dispatched.
    virtual void sendEvent(const ApplicationEvent& event);
    // The key modifiers held now, as the event manager's bits.
    static unsigned currentKeyModifiers();

    // Claims the one instance of the identifier for this user and home: Primary, and later
    // starts' file arguments reach the delegate's openFile. HandedOver: this start handed its
    // file arguments to the running instance and should exit. Failed: neither (the reason in
    // instanceFailure); this start should say so and exit without touching anything.
    SingleInstance::Result becomeSingleInstance(const std::string& identifier);
    std::string instanceFailure() const;
    // Another start of the program was handed over to this one: the running application comes
    // forward (before the start's files are opened).
    virtual void reopen();
    // This process is the running instance: no other instance of the identifier runs.
    bool holdsInstanceClaim() const { return instanceClaimed_; }

    // Ends every modal run, innermost first, through abortModal: a panel ends as its cancel
    // button would end it (a save panel answers cancel).
    void endModalRuns();

    // For windows: registers the main menu's key equivalents on a new window.
    void windowCreated(Window& window);

private:
    struct ModalSession;
    class EventWatcher;

    ModalSession* innermostRunning() const;
    void setActive(bool active);
    void finishTerminate();
    void openFiles(const std::vector<std::string>& paths);
    bool instanceClaimed_ = false;

    std::unique_ptr<QApplication> ownedQt_;
    std::unique_ptr<QObject> bridge_;
    std::unique_ptr<RunLoopHost> host_;
    std::unique_ptr<Carbon::RunLoopTimerHost> carbonTimers_;
    ApplicationDelegate* delegate_ = nullptr;
    std::vector<std::string> fileArguments_;
    std::vector<ModalSession*> sessions_;
    struct Sheet {
        Window* sheet;
        Window* parent;
        std::function<void(int)> didEnd;
        QWidget* ownParent; // what the widget belonged to before it became a sheet
        Qt::WindowFlags ownFlags;
    };
    std::vector<Sheet> sheets_;
    std::unique_ptr<Menu> mainMenu_;
    Menu* dockMenu_ = nullptr;
    QSystemTrayIcon* tray_ = nullptr;
    std::shared_ptr<Image> icon_;
    // The icons made of the images last shown as the application icon, so that switching
    // between a few (as a blinking icon does) converts none of them again.
    std::map<std::shared_ptr<Image>, QIcon> icons_;
    std::shared_ptr<Image> windowIcon_; // the image the windows show
    // The icon of the image, made once for the few images an application shows.
    const QIcon& qiconOf(const std::shared_ptr<Image>& image);
    std::unique_ptr<SingleInstance> instance_;
    int signalFds_[2] = {-1, -1};
    bool launched_ = false;
    bool inExec_ = false;
    bool terminated_ = false;
    bool terminatePending_ = false;
    bool active_ = false;
};

} // namespace AppKit
