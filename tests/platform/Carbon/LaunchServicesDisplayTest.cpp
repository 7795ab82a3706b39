// The frontmost application as the test X server's active window names it.
#include "Carbon/LaunchServices.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <unistd.h>
// After the test framework: the X headers define macros (None, Bool) that it uses as names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

class ActiveWindowTest : public testing::Test {
protected:
    void SetUp() override {
        if (std::getenv("DISPLAY") == nullptr || (display = XOpenDisplay(nullptr)) == nullptr) {
            GTEST_SKIP() << "no X display";
        }
        root = DefaultRootWindow(display);
        activeAtom = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
        window = XCreateSimpleWindow(display, root, 0, 0, 10, 10, 0, 0, 0);
    }
    void TearDown() override {
        if (display != nullptr) {
            XDeleteProperty(display, root, activeAtom);
            XDestroyWindow(display, window);
            XCloseDisplay(display);
        }
    }
    // What a window manager does when the window takes the focus.
    void activate(long pid, const char* instance, const char* windowClass) {
        Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
        XChangeProperty(display, window, pidAtom, XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(&pid), 1);
        XClassHint hint{const_cast<char*>(instance), const_cast<char*>(windowClass)};
        XSetClassHint(display, window, &hint);
        Window active = window;
        XChangeProperty(display, root, activeAtom, XA_WINDOW, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(&active), 1);
        XSync(display, False);
    }

    Display* display = nullptr;
    Window root = 0;
    Window window = 0;
    Atom activeAtom = None;
};

TEST_F(ActiveWindowTest, TheActiveWindowsApplicationIsFrontmost) {
    activate(long(getpid()), "radio-player", "Radio Player");
    EXPECT_EQ(LaunchServices::frontmostApplicationName(), "Radio Player");
}

// A window manager that crashed, or a window closed between the two requests, leaves the
// property naming a window that is gone: that names no application and ends nothing.
TEST_F(ActiveWindowTest, AnActiveWindowThatIsGoneNamesNoApplication) {
    activate(long(getpid()), "radio-player", "Radio Player");
    XDestroyWindow(display, window);
    XSync(display, False);
    EXPECT_EQ(LaunchServices::frontmostApplicationName(), "");
    window = XCreateSimpleWindow(display, root, 0, 0, 10, 10, 0, 0, 0);
    activate(long(getpid()), "radio-player", "Radio Player");
    EXPECT_EQ(LaunchServices::frontmostApplicationName(), "Radio Player");
}

TEST_F(ActiveWindowTest, NoActiveWindowNamesNoApplication) {
    activate(long(getpid()), "radio-player", "Radio Player");
    XDeleteProperty(display, root, activeAtom);
    XSync(display, False);
    EXPECT_EQ(LaunchServices::frontmostApplicationName(), "");
}

} // namespace
