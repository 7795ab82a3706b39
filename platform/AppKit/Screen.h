#pragma once
// The displays, in y-up screen coordinates whose origin is the lower-left corner of the first
// screen (the one with the menu bar, Qt's primary screen), and the conversions between those
// coordinates and Qt's downward global coordinates. Main thread.

#include "AppKit/Geometry.h"

#include <QRect>
#include <vector>

namespace AppKit {

struct Screen {
    Rect frame;
    // The screen without the panels of the desktop (Qt's available geometry).
    Rect visibleFrame;

    // Every screen, the first screen first; empty without a display.
    static std::vector<Screen> screens();
    static std::optional<Screen> mainScreen();
};

// A rectangle of global y-up coordinates as Qt's global geometry, and back.
QRect toQtGlobal(const Rect& rect);
Rect fromQtGlobal(const QRect& rect);

} // namespace AppKit
