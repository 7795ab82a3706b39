#pragma once
// The stack of windows that run modally, innermost last, and the announcements of each modal
// run's beginning and end (kSRAppBeginModal, kSRAppEndModal) that the menus and controls follow.
// The application runs and stops the runs; this keeps their order. Main thread.

#include "AppKit/Window.h"
#include "Foundation/NotificationCenter.h"

#include <vector>

class SRModalStack {
public:
    explicit SRModalStack(Foundation::NotificationCenter& center) : mCenter(center) {}

    // A modal run of the window begins: announced, then stacked.
    void begin(AppKit::Window& window);
    // The window's run has returned. A run that ended without a stop or an abort (its window
    // went away) is unstacked and announced here, so that what was disabled for it comes back.
    void returned(AppKit::Window& window);
    // A stop or an abort of the innermost run: announced, and unstacked; false when no run is
    // stacked, and then there is nothing to stop.
    bool stop();
    // Orders each stacked window above the one it runs over.
    void maintainOrder() const;

    const std::vector<AppKit::Window*>& windows() const { return mWindows; }

private:
    Foundation::NotificationCenter& mCenter;
    std::vector<AppKit::Window*> mWindows;
};
