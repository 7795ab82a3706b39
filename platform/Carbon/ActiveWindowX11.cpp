#include "Carbon/ActiveWindowX11.h"

#include "X11Errors.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cstdlib>
#include <memory>

namespace LaunchServices {

namespace {

// The window asked about may go away between two requests: its errors are counted, not fatal.
struct DisplayCloser {
    void operator()(Display* display) const {
        XCloseDisplay(display);
        X11Errors::release(display);
    }
};

// One 32-bit item of a window property of the type; none when the property is missing or of
// another form.
std::optional<unsigned long> cardinal(Display* display, Window window, const char* name,
                                      Atom type) {
    Atom property = XInternAtom(display, name, True);
    if (property == None) {
        return std::nullopt;
    }
    Atom actualType = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, property, 0, 1, False, type, &actualType, &format,
                           &count, &after, &data) != Success) {
        return std::nullopt;
    }
    std::optional<unsigned long> value;
    if (data != nullptr && actualType == type && format == 32 && count == 1) {
        value = *reinterpret_cast<unsigned long*>(data);
    }
    if (data != nullptr) {
        XFree(data);
    }
    return value;
}

} // namespace

std::optional<ActiveWindow> activeWindow() {
    if (std::getenv("DISPLAY") == nullptr) {
        return std::nullopt;
    }
    std::unique_ptr<Display, DisplayCloser> display(XOpenDisplay(nullptr));
    if (!display) {
        return std::nullopt;
    }
    X11Errors::adopt(display.get());
    const int errorsBefore = X11Errors::count();
    auto active =
        cardinal(display.get(), DefaultRootWindow(display.get()), "_NET_ACTIVE_WINDOW", XA_WINDOW);
    if (!active || *active == 0) {
        return std::nullopt;
    }
    const Window window = Window(*active);
    ActiveWindow found;
    if (auto pid = cardinal(display.get(), window, "_NET_WM_PID", XA_CARDINAL)) {
        found.processIdentifier = pid_t(*pid);
    }
    XClassHint hint{};
    if (XGetClassHint(display.get(), window, &hint) != 0) {
        if (hint.res_class != nullptr) {
            found.windowClass = hint.res_class;
        }
        XFree(hint.res_name);
        XFree(hint.res_class);
    }
    // A window that went away meanwhile answers nothing that can be trusted.
    XSync(display.get(), False);
    if (X11Errors::count() != errorsBefore) {
        return std::nullopt;
    }
    return found;
}

} // namespace LaunchServices
