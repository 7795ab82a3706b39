#include "AppKit/Window.h"

#include "AppKit/Application.h"
#include "AppKit/Menu.h"
#include "AppKit/Screen.h"
#include "Foundation/UserDefaults.h"

#include <QCloseEvent>
#include <QDialog>
#include <QEvent>
#include <QMenu>
#include <QShortcut>
#include <QVariant>
#include <algorithm>
#include <cmath>
#include <vector>

namespace AppKit {

namespace {

constexpr const char* kWindowProperty = "appkitWindow";

Window* gKeyWindow = nullptr;

std::vector<Window*>& allWindows() {
    static std::vector<Window*> windows;
    return windows;
}

} // namespace

// Follows the widget's life for its window: activation, moves, resizes, hiding and closing.
class WindowWidget : public QObject {
public:
    WindowWidget(Window& window) : QObject(window.widget()), window_(window) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != window_.widget()) {
            return false;
        }
        switch (event->type()) {
        case QEvent::WindowActivate:
            window_.becameActive();
            break;
        case QEvent::Hide:
            window_.hidden();
            break;
        case QEvent::Move:
        case QEvent::Resize:
            if (window_.contentView_ != nullptr) {
                window_.contentView_->setGeometry(window_.widget()->rect());
            }
            window_.frameChanged();
            break;
        case QEvent::Close: {
            auto* close = static_cast<QCloseEvent*>(event);
            if (window_.delegate_ != nullptr && close->spontaneous() &&
                !window_.delegate_->windowShouldClose(window_)) {
                close->ignore();
                return true;
            }
            if (window_.delegate_ != nullptr) {
                window_.delegate_->windowWillClose(window_);
            }
            window_.abortIfModal();
            break;
        }
        default:
            break;
        }
        return false;
    }

private:
    Window& window_;
};

Window::Window(const Rect& contentRect, unsigned styleMask, Kind kind)
    : kind_(kind), styleMask_(styleMask) {
    widget_ = new QWidget(nullptr);
    init();
    setContentView(new View(Rect(0, 0, contentRect.size.width, contentRect.size.height)));
    setFrame(contentRect, false);
}

Window::Window(QWidget* adopted, Kind kind) : kind_(kind), adopted_(true) {
    widget_ = adopted;
    init();
}

void Window::init() {
    widget_->setAttribute(Qt::WA_DeleteOnClose, false);
    widget_->setProperty(kWindowProperty, QVariant::fromValue<quintptr>(quintptr(this)));
    widget_->installEventFilter(new WindowWidget(*this));
    if (!adopted_) {
        applyFlags();
    }
    if (auto* dialog = qobject_cast<QDialog*>(widget_)) {
        // After the owner's own handler has stopped the run with its code.
        QObject::connect(
            dialog, &QDialog::finished, dialog, [this](int) { abortIfModal(); },
            Qt::QueuedConnection);
    }
    allWindows().push_back(this);
    if (auto* app = Application::shared()) {
        app->windowCreated(*this);
    }
}

Window::~Window() {
    abortIfModal();
    if (gKeyWindow == this) {
        gKeyWindow = nullptr;
    }
    auto& windows = allWindows();
    windows.erase(std::remove(windows.begin(), windows.end(), this), windows.end());
    widget_->setProperty(kWindowProperty, QVariant());
    delete widget_;
}

Window* Window::forWidget(const QWidget* widget) {
    if (widget == nullptr) {
        return nullptr;
    }
    QVariant v = widget->property(kWindowProperty);
    return v.isValid() ? reinterpret_cast<Window*>(v.value<quintptr>()) : nullptr;
}

Window* Window::keyWindow() {
    return gKeyWindow;
}

std::vector<Window*> Window::all() {
    return allWindows();
}

void Window::setContentView(View* view) {
    if (contentView_ == view) {
        return;
    }
    delete contentView_;
    contentView_ = view;
    if (view != nullptr) {
        view->setParent(widget_);
        view->setGeometry(widget_->rect());
        view->show();
    }
}

std::string Window::title() const {
    return widget_->windowTitle().toStdString();
}

void Window::setTitle(const std::string& title) {
    widget_->setWindowTitle(QString::fromStdString(title));
}

void Window::setMenu(Menu* menu) {
    const bool connect = menu_ == nullptr && menu != nullptr;
    menu_ = menu;
    widget_->setContextMenuPolicy(menu ? Qt::CustomContextMenu : Qt::DefaultContextMenu);
    if (connect) {
        // The right click of any view or control that has no menu of its own comes here.
        QObject::connect(widget_, &QWidget::customContextMenuRequested, widget_,
                         [this](const QPoint& at) {
                             if (menu_ != nullptr && menu_->qtMenu() != nullptr) {
                                 menu_->qtMenu()->popup(widget_->mapToGlobal(at));
                             }
                         });
    }
}

Rect Window::frame() const {
    return fromQtGlobal(widget_->geometry());
}

void Window::setFrame(const Rect& requested, bool display) {
    // A frame below the minimum size grows to it downward: the top edge stays where asked.
    Rect frame = requested;
    const Size min = contentMinSize();
    frame.size.width = std::max(frame.size.width, min.width);
    if (frame.size.height < min.height) {
        frame.origin.y -= min.height - frame.size.height;
        frame.size.height = min.height;
    }
    widget_->setGeometry(toQtGlobal(frame));
    if (contentView_ != nullptr) {
        contentView_->setFrame(Rect(0, 0, frame.size.width, frame.size.height));
    }
    if (display && widget_->isVisible()) {
        widget_->update();
    }
}

void Window::setFrameOrigin(Point origin) {
    Rect f = frame();
    f.origin = origin;
    setFrame(f, false);
}

void Window::setContentMinSize(Size size) {
    widget_->setMinimumSize(int(std::ceil(size.width)), int(std::ceil(size.height)));
    const Rect f = frame();
    if (f.size.width < size.width || f.size.height < size.height) {
        setFrame(f, false);
    }
}

Size Window::contentMinSize() const {
    const QSize min = widget_->minimumSize();
    return Size{float(min.width()), float(min.height())};
}

void Window::center() {
    auto screen = Screen::mainScreen();
    if (!screen) {
        return;
    }
    Rect visible = screen->visibleFrame;
    Rect f = frame();
    f.origin.x = visible.origin.x + visible.size.width * 0.5f - f.size.width * 0.5f;
    f.origin.y = visible.origin.y + visible.size.height * 0.5f - f.size.height * 0.5f;
    setFrame(f, false);
}

void Window::orderFront() {
    widget_->show();
    widget_->raise();
}

void Window::orderFrontRegardless() {
    orderFront();
}

void Window::orderOut() {
    widget_->hide();
}

void Window::makeKeyAndOrderFront() {
    orderFront();
    makeKeyWindow();
}

void Window::makeKeyWindow() {
    if (!canBecomeKeyWindow()) {
        return;
    }
    gKeyWindow = this;
    widget_->activateWindow();
}

void Window::orderAbove(Window& other) {
    if (widget_->isVisible()) {
        widget_->stackUnder(other.widget_);
        widget_->raise();
    }
}

bool Window::isVisible() const {
    return widget_->isVisible();
}

bool Window::canBecomeKeyWindow() const {
    return styleMask_ != kBorderlessWindowMask || isPanel();
}

bool Window::canBecomeMainWindow() const {
    return !isPanel() && styleMask_ != kBorderlessWindowMask;
}

void Window::setLevel(WindowLevel level) {
    level_ = level;
    applyFlags();
}

void Window::setFloatingPanel(bool floating) {
    setLevel(floating ? WindowLevel::Floating : WindowLevel::Normal);
}

void Window::setOpaque(bool opaque) {
    widget_->setAttribute(Qt::WA_TranslucentBackground, !opaque);
}

void Window::applyFlags() {
    bool visible = widget_->isVisible();
    Qt::WindowFlags flags = widget_->windowFlags() & ~Qt::WindowType_Mask;
    if (widget_->parentWidget() != nullptr) {
        flags |= Qt::Sheet; // attached to its parent window
    } else {
        flags |= isPanel() ? Qt::Tool : Qt::Window;
    }
    flags.setFlag(Qt::FramelessWindowHint, styleMask_ == kBorderlessWindowMask);
    flags.setFlag(Qt::WindowStaysOnTopHint, level_ != WindowLevel::Normal);
    if (styleMask_ != kBorderlessWindowMask) {
        flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
        flags.setFlag(Qt::WindowCloseButtonHint, (styleMask_ & kClosableWindowMask) != 0);
        flags.setFlag(Qt::WindowMinimizeButtonHint, (styleMask_ & kMiniaturizableWindowMask) != 0);
        flags.setFlag(Qt::WindowMaximizeButtonHint, (styleMask_ & kResizableWindowMask) != 0);
    }
    QRect geometry = widget_->geometry();
    widget_->setWindowFlags(flags);
    widget_->setGeometry(geometry);
    if (visible) {
        widget_->show();
    }
}

void Window::becameActive() {
    if (canBecomeKeyWindow()) {
        gKeyWindow = this;
    }
}

void Window::hidden() {
    if (gKeyWindow == this) {
        gKeyWindow = nullptr;
    }
    saveFrameUsingName();
    // A modal window that goes away ends its run, or nothing could end it. Dialogs of Qt's
    // hide before they report their result, so they end their runs themselves (see init).
    if (!adopted_) {
        abortIfModal();
    }
}

void Window::abortIfModal() {
    if (auto* app = Application::shared(); app != nullptr && app->modalWindow() == this) {
        app->abortModal();
    }
}

void Window::frameChanged() {
    if (!restoringFrame_) {
        saveFrameUsingName();
    }
}

void Window::setFrameAutosaveName(const std::string& name) {
    autosaveName_ = name;
    if (name.empty()) {
        return;
    }
    auto stored = Foundation::UserDefaults::standard().stringForKey("NSWindow Frame " + name);
    if (stored) {
        if (auto rect = rectFromString(*stored); rect && !rect->isEmpty()) {
            restoringFrame_ = true;
            setFrame(*rect, false);
            restoringFrame_ = false;
            return;
        }
    }
    saveFrameUsingName();
}

void Window::saveFrameUsingName() {
    if (autosaveName_.empty()) {
        return;
    }
    Foundation::UserDefaults::standard().setString("NSWindow Frame " + autosaveName_,
                                                   stringFromRect(frame()));
}

void Window::performClose() {
    if (delegate_ != nullptr && !delegate_->windowShouldClose(*this)) {
        return;
    }
    close();
}

void Window::setClosesOnEscape(bool closes) {
    if (closes == closesOnEscape()) {
        return;
    }
    if (!closes) {
        delete escapeShortcut_;
        escapeShortcut_ = nullptr;
        return;
    }
    // Bound to this window alone: a sheet or a dialog above it keeps its own Escape.
    auto* shortcut = new QShortcut(QKeySequence(Qt::Key_Escape), widget_);
    shortcut->setContext(Qt::WindowShortcut);
    QObject::connect(shortcut, &QShortcut::activated, widget_, [this] { performClose(); });
    escapeShortcut_ = shortcut;
}

void Window::close() {
    if (delegate_ != nullptr) {
        delegate_->windowWillClose(*this);
    }
    abortIfModal();
    widget_->hide();
}

} // namespace AppKit
