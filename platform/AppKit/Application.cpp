#include "AppKit/Application.h"

#include "AppKit/RunLoopHost.h"
#include "AppKit/SingleInstance.h"
#include "Carbon/EventLoopTimer.h"
#include "Carbon/RunLoopTimerHost.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/UserDefaults.h"

#include <QApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPixmap>
#include <QSocketNotifier>
#include <QSystemTrayIcon>
#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

namespace AppKit {

namespace {

Application* gShared = nullptr;
int gSignalWriteFd = -1;

void onTerminationSignal(int) {
    if (gSignalWriteFd >= 0) {
        char byte = 1;
        [[maybe_unused]] ssize_t rc = ::write(gSignalWriteFd, &byte, 1);
    }
}

void post(const char* name) {
    Foundation::NotificationCenter::defaultCenter().post(name, gShared);
}

// Start arguments that name files: anything after the program that is not an option, made
// absolute against the start's working folder.
std::vector<std::string> fileArgumentsOf(int argc, char** argv) {
    std::vector<std::string> out;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i] ? argv[i] : "";
        if (arg.empty() || arg[0] == '-') {
            continue;
        }
        std::error_code ec;
        auto absolute = std::filesystem::absolute(arg, ec);
        out.push_back(ec ? arg : absolute.lexically_normal().string());
    }
    return out;
}

unsigned modifierBit(int key) {
    switch (key) {
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
        return kOptionKey;
    case Qt::Key_Shift:
        return kShiftKey;
    case Qt::Key_Control:
        return kCmdKey;
    case Qt::Key_Meta:
        return kControlKey;
    default:
        return 0;
    }
}

} // namespace

struct Application::ModalSession {
    Window* window = nullptr;
    QEventLoop loop;
    int code = kModalResponseAbort;
    bool stopped = false;
};

// Shows the application object the key events of every window before they are dispatched.
class Application::EventWatcher : public QObject {
public:
    explicit EventWatcher(Application& app) : app_(app) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        if ((event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) &&
            watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow()) {
            auto* key = static_cast<QKeyEvent*>(event);
            if (key->isAutoRepeat()) {
                return false;
            }
            unsigned mods = modifiersFromQt(key->modifiers());
            if (unsigned bit = modifierBit(key->key())) {
                mods = event->type() == QEvent::KeyPress ? (mods | bit) : (mods & ~bit);
                app_.sendEvent(ApplicationEvent{ApplicationEvent::Type::FlagsChanged, mods});
            } else {
                app_.sendEvent(ApplicationEvent{event->type() == QEvent::KeyPress
                                                    ? ApplicationEvent::Type::KeyDown
                                                    : ApplicationEvent::Type::KeyUp,
                                                mods});
            }
        }
        return false;
    }

private:
    Application& app_;
};

Application::Application(int& argc, char** argv) {
    if (QApplication::instance() == nullptr) {
        ownedQt_ = std::make_unique<QApplication>(argc, argv);
    }
    QApplication::setQuitOnLastWindowClosed(false);
    gShared = this;
    fileArguments_ = fileArgumentsOf(argc, argv);
    bridge_ = std::make_unique<EventWatcher>(*this);
    qApp->installEventFilter(bridge_.get());
    host_ = std::make_unique<RunLoopHost>();
    carbonTimers_ = std::make_unique<Carbon::RunLoopTimerHost>();
    Carbon::SetMainEventLoopTimerHost(carbonTimers_.get());
    QObject::connect(
        qApp, &QGuiApplication::applicationStateChanged, bridge_.get(),
        [this](Qt::ApplicationState state) { setActive(state == Qt::ApplicationActive); });
}

Application::~Application() {
    endModalRuns();
    if (signalFds_[0] >= 0) {
        std::signal(SIGTERM, SIG_DFL);
        std::signal(SIGINT, SIG_DFL);
        gSignalWriteFd = -1;
        ::close(signalFds_[0]);
        ::close(signalFds_[1]);
    }
    delete tray_;
    Carbon::SetMainEventLoopTimerHost(nullptr);
    carbonTimers_.reset();
    host_.reset();
    instance_.reset();
    mainMenu_.reset();
    if (qApp != nullptr) {
        qApp->removeEventFilter(bridge_.get());
    }
    bridge_.reset();
    gShared = nullptr;
}

Application* Application::shared() {
    return gShared;
}

int Application::run() {
    if (!launched_) {
        finishLaunching();
    }
    if (terminated_) {
        return 0;
    }
    inExec_ = true;
    int status = QApplication::exec();
    inExec_ = false;
    return status;
}

void Application::finishLaunching() {
    if (launched_) {
        return;
    }
    launched_ = true;
    post(kApplicationDidFinishLaunchingNotification);
    openFiles(fileArguments_);
}

void Application::reopen() {
    activateIgnoringOtherApps();
}

void Application::openFiles(const std::vector<std::string>& paths) {
    if (delegate_ == nullptr) {
        return;
    }
    for (const auto& path : paths) {
        delegate_->openFile(*this, path);
    }
}

void Application::terminate() {
    if (terminated_) {
        return;
    }
    TerminateReply reply = delegate_ ? delegate_->shouldTerminate(*this) : TerminateReply::Now;
    switch (reply) {
    case TerminateReply::Cancel:
        return;
    case TerminateReply::Later:
        terminatePending_ = true;
        return;
    case TerminateReply::Now:
        finishTerminate();
        return;
    }
}

void Application::replyToApplicationShouldTerminate(bool shouldTerminate) {
    if (!terminatePending_) {
        return;
    }
    terminatePending_ = false;
    if (shouldTerminate) {
        finishTerminate();
    }
}

void Application::finishTerminate() {
    terminated_ = true;
    post(kApplicationWillTerminateNotification);
    Foundation::UserDefaults::standard().synchronize();
    // Every modal run returns, then the main event loop ends (when it runs: quitting Qt
    // outside of it would refuse every later event loop of the process).
    endModalRuns();
    if (inExec_) {
        QCoreApplication::exit(0);
    }
}

void Application::terminateOnSignals() {
    if (signalFds_[0] >= 0 || ::pipe2(signalFds_, O_CLOEXEC | O_NONBLOCK) != 0) {
        return;
    }
    gSignalWriteFd = signalFds_[1];
    auto* notifier = new QSocketNotifier(signalFds_[0], QSocketNotifier::Read, bridge_.get());
    QObject::connect(notifier, &QSocketNotifier::activated, bridge_.get(), [this] {
        char buffer[16];
        while (::read(signalFds_[0], buffer, sizeof buffer) > 0) {
        }
        terminate();
    });
    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

void Application::activateIgnoringOtherApps() {
    if (Window* key = keyWindow()) {
        key->widget()->activateWindow();
    }
}

void Application::setActive(bool active) {
    if (active == active_) {
        return;
    }
    active_ = active;
    post(active ? kApplicationDidBecomeActiveNotification
                : kApplicationDidResignActiveNotification);
}

int Application::runModalForWindow(Window& window) {
    Qt::WindowModality before = window.widget()->windowModality();
    if (window.isVisible()) {
        window.widget()->hide(); // modality changes only take effect on showing
    }
    window.widget()->setWindowModality(Qt::ApplicationModal);
    ModalSession session;
    session.window = &window;
    sessions_.push_back(&session);
    auto& loop = Foundation::RunLoop::main();
    loop.enterMode(Foundation::RunLoopMode::ModalPanel);
    window.makeKeyAndOrderFront();
    if (!terminated_ && !session.stopped) {
        session.loop.exec();
    }
    // The window may have been destroyed during its own run (which aborted it).
    auto all = Window::all();
    if (std::find(all.begin(), all.end(), &window) != all.end()) {
        window.widget()->setWindowModality(before);
    }
    loop.leaveMode();
    std::erase(sessions_, &session);
    return session.code;
}

void Application::endModalRuns() {
    while (ModalSession* session = innermostRunning()) {
        abortModal();
        // An abortModal of a subclass may end nothing (its own record of modal windows can be
        // empty while a run goes on); the run ends all the same, or the process never could.
        if (innermostRunning() == session) {
            Application::stopModalWithCode(kModalResponseAbort);
        }
    }
}

Application::ModalSession* Application::innermostRunning() const {
    for (auto it = sessions_.rbegin(); it != sessions_.rend(); ++it) {
        if (!(*it)->stopped) {
            return *it;
        }
    }
    return nullptr;
}

void Application::stopModalWithCode(int code) {
    if (ModalSession* session = innermostRunning()) {
        session->stopped = true;
        session->code = code;
        session->loop.exit(0);
    }
}

void Application::abortModal() {
    stopModalWithCode(kModalResponseAbort);
}

Window* Application::modalWindow() const {
    ModalSession* session = innermostRunning();
    return session ? session->window : nullptr;
}

void Application::beginSheet(Window& sheet, Window& parent, std::function<void(int)> didEnd) {
    QWidget* widget = sheet.widget();
    sheets_.push_back(
        Sheet{&sheet, &parent, std::move(didEnd), widget->parentWidget(), widget->windowFlags()});
    widget->hide();
    widget->setParent(parent.widget(), Qt::Sheet);
    widget->setWindowModality(Qt::WindowModal);
    // Over the window it belongs to: centred on it, hanging from its top edge.
    const Rect over = parent.frame();
    Rect frame = sheet.frame();
    frame.origin.x = over.origin.x + (over.size.width - frame.size.width) * 0.5f;
    frame.origin.y = over.origin.y + over.size.height - frame.size.height;
    sheet.setFrame(frame, false);
    sheet.makeKeyAndOrderFront();
}

void Application::endSheet(Window& sheet, int returnCode) {
    for (auto it = sheets_.begin(); it != sheets_.end(); ++it) {
        if (it->sheet == &sheet) {
            auto didEnd = std::move(it->didEnd);
            QWidget* widget = sheet.widget();
            const bool visible = widget->isVisible();
            // Given back to its own parent: a sheet lent to a window must not go with that
            // window when it closes first.
            widget->setParent(it->ownParent, it->ownFlags);
            widget->setWindowModality(Qt::NonModal);
            widget->setVisible(visible);
            sheets_.erase(it);
            if (didEnd) {
                didEnd(returnCode);
            }
            return;
        }
    }
}

Window* Application::attachedSheet(const Window& parent) const {
    for (const auto& s : sheets_) {
        if (s.parent == &parent) {
            return s.sheet;
        }
    }
    return nullptr;
}

void Application::setMainMenu(std::unique_ptr<Menu> menu) {
    mainMenu_ = std::move(menu);
    for (Window* window : Window::all()) {
        windowCreated(*window);
    }
}

void Application::windowCreated(Window& window) {
    if (!mainMenu_) {
        return;
    }
    for (QAction* action : mainMenu_->keyEquivalentActions()) {
        window.widget()->addAction(action);
    }
}

void Application::setDockMenu(Menu* menu) {
    dockMenu_ = menu;
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        return; // no tray on this desktop: the application runs without the dock menu
    }
    if (tray_ == nullptr) {
        tray_ = new QSystemTrayIcon();
        if (icon_ && icon_->hasPixels()) {
            tray_->setIcon(QIcon(QPixmap::fromImage(icon_->bitmap())));
        }
        tray_->show();
    }
    tray_->setContextMenu(menu ? menu->qtMenu() : nullptr);
}

const QIcon& Application::qiconOf(const std::shared_ptr<Image>& image) {
    constexpr std::size_t kKeptIcons = 4;
    auto it = icons_.find(image);
    if (it == icons_.end()) {
        if (icons_.size() >= kKeptIcons) {
            icons_.clear();
        }
        it = icons_.emplace(image, QIcon(QPixmap::fromImage(image->bitmap()))).first;
    }
    return it->second;
}

void Application::setApplicationIconImage(std::shared_ptr<Image> image) {
    icon_ = std::move(image);
    if (icon_ && icon_->hasPixels()) {
        const QIcon& qicon = qiconOf(icon_);
        // Every window's icon property is rewritten for a new one: only when it changes.
        if (icon_ != windowIcon_) {
            QApplication::setWindowIcon(qicon);
            windowIcon_ = icon_;
        }
        if (tray_ != nullptr) {
            tray_->setIcon(qicon);
        }
    }
}

void Application::setDockIconImage(std::shared_ptr<Image> image) {
    if (tray_ != nullptr && image && image->hasPixels()) {
        tray_->setIcon(qiconOf(image));
    }
}

bool Application::validateMenuItem(MenuItem&) {
    return true;
}

void Application::sendEvent(const ApplicationEvent&) {}

unsigned Application::currentKeyModifiers() {
    return modifiersFromQt(QGuiApplication::queryKeyboardModifiers());
}

SingleInstance::Result Application::becomeSingleInstance(const std::string& identifier) {
    instance_ = std::make_unique<SingleInstance>(identifier);
    auto result = instance_->claim(fileArguments_, [this](const std::vector<std::string>& paths) {
        reopen();
        openFiles(paths);
    });
    instanceClaimed_ = result == SingleInstance::Result::Primary;
    return result;
}

std::string Application::instanceFailure() const {
    return instance_ ? instance_->failure() : std::string();
}

} // namespace AppKit

namespace AppKit {

int Application::modalDepth() const {
    int depth = 0;
    for (auto* session : sessions_) {
        depth += session->stopped ? 0 : 1;
    }
    return depth;
}

} // namespace AppKit
