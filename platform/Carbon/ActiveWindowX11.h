#pragma once
// The window the desktop has made active, read from the X server: its owner's process and its
// class. Used to name the frontmost application.

#include <optional>
#include <string>
#include <sys/types.h>

namespace LaunchServices {

struct ActiveWindow {
    pid_t processIdentifier = 0; // 0 when the window does not say
    std::string windowClass;     // the class half of WM_CLASS ("Firefox"); may be empty
};

// The active window of the display named by $DISPLAY; none without a display, without a
// window manager that announces it, or when no window is active.
std::optional<ActiveWindow> activeWindow();

} // namespace LaunchServices
