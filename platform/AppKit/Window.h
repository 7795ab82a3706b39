#pragma once
// A window or a panel of the application: a Qt top-level widget with a content view, placed by
// its frame in y-up screen coordinates (the frame here is the content rectangle; window-manager
// decorations lie outside it). Levels above normal become stay-on-top. A window remembers its
// frame in the user defaults under an autosave name. The key window (the one that takes the
// keyboard) is tracked here, among the windows that may become key. Main thread.

#include "AppKit/Geometry.h"
#include "AppKit/View.h"

#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace AppKit {

enum WindowStyle : unsigned {
    kBorderlessWindowMask = 0,
    kTitledWindowMask = 1,
    kClosableWindowMask = 2,
    kMiniaturizableWindowMask = 4,
    kResizableWindowMask = 8,
};

enum class WindowLevel { Normal, Floating, ModalPanel, Status };

class Menu;
class Window;

class WindowDelegate {
public:
    virtual ~WindowDelegate() = default;
    // Asked by performClose(); NO keeps the window open.
    virtual bool windowShouldClose(Window&) { return true; }
    virtual void windowWillClose(Window&) {}
};

class Window {
public:
    enum class Kind { Window, Panel };

    Window(const Rect& contentRect, unsigned styleMask, Kind kind = Kind::Window);
    // Takes over a widget made elsewhere (a dialog of Qt's) as the window.
    explicit Window(QWidget* adopted, Kind kind = Kind::Panel);
    virtual ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // The window of a Qt top-level widget; nullptr for widgets that are no window of ours.
    static Window* forWidget(const QWidget* widget);
    // The key window; nullptr when none is.
    static Window* keyWindow();
    // Every window that exists, oldest first.
    static std::vector<Window*> all();

    QWidget* widget() const { return widget_; }
    bool isPanel() const { return kind_ == Kind::Panel; }
    unsigned styleMask() const { return styleMask_; }

    // The content view (owned by the window). A new one replaces and deletes the old one.
    View* contentView() const { return contentView_; }
    void setContentView(View* view);

    std::string title() const;
    void setTitle(const std::string& title);
    // The menu a right click anywhere in the window pops up (not owned; nullptr: none).
    void setMenu(Menu* menu);
    Menu* menu() const { return menu_; }

    Rect frame() const;
    void setFrame(const Rect& frame, bool display = true);
    void setFrameOrigin(Point origin);
    // The smallest content size the user or setFrame() can give the window; a smaller frame
    // asked for keeps its top edge and grows down to it.
    void setContentMinSize(Size size);
    Size contentMinSize() const;
    // Centres the window on the first screen's visible frame.
    void center();

    void orderFront();
    void orderFrontRegardless();
    void orderOut();
    void makeKeyAndOrderFront();
    // Places the window directly above other in the stacking order.
    void orderAbove(Window& other);
    bool isVisible() const;
    bool isKeyWindow() const { return keyWindow() == this; }
    // Makes the window key without ordering it (only when it may become key).
    void makeKeyWindow();

    virtual bool canBecomeKeyWindow() const;
    virtual bool canBecomeMainWindow() const;

    WindowLevel level() const { return level_; }
    void setLevel(WindowLevel level);
    // A floating panel sits at the floating level, any other at the normal level.
    void setFloatingPanel(bool floating);
    bool isFloatingPanel() const { return level_ == WindowLevel::Floating; }
    void setBecomesKeyOnlyIfNeeded(bool flag) { becomesKeyOnlyIfNeeded_ = flag; }
    bool becomesKeyOnlyIfNeeded() const { return becomesKeyOnlyIfNeeded_; }
    void setHidesOnDeactivate(bool flag) { hidesOnDeactivate_ = flag; }
    bool hidesOnDeactivate() const { return hidesOnDeactivate_; }
    // A transparent background (for borderless windows that draw their own shape).
    void setOpaque(bool opaque);

    // Restores the frame stored under the name, if any, and stores it on every move, resize
    // and ordering out under "NSWindow Frame <name>".
    void setFrameAutosaveName(const std::string& name);
    const std::string& frameAutosaveName() const { return autosaveName_; }
    void saveFrameUsingName();

    void setDelegate(WindowDelegate* delegate) { delegate_ = delegate; }
    WindowDelegate* delegate() const { return delegate_; }
    // As the close button: asks the delegate, then closes.
    void performClose();
    // Closes (orders out) without asking.
    void close();
    // Escape in the window closes it as performClose() does: the habit of utility windows. A
    // window with a Cancel button gives that button the key instead.
    void setClosesOnEscape(bool closes);
    bool closesOnEscape() const { return escapeShortcut_ != nullptr; }

private:
    friend class WindowWidget;
    void init();
    void applyFlags();
    void becameActive();
    void hidden();
    void frameChanged();
    void abortIfModal();

    QWidget* widget_ = nullptr;
    QObject* escapeShortcut_ = nullptr; // owned by the widget
    Menu* menu_ = nullptr;
    View* contentView_ = nullptr;
    Kind kind_;
    unsigned styleMask_ = kTitledWindowMask;
    WindowLevel level_ = WindowLevel::Normal;
    bool becomesKeyOnlyIfNeeded_ = false;
    bool hidesOnDeactivate_ = false;
    bool restoringFrame_ = false;
    bool adopted_ = false; // a dialog of Qt's keeps its own window flags
    std::string autosaveName_;
    WindowDelegate* delegate_ = nullptr;
};

} // namespace AppKit
