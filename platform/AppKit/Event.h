#pragma once
// Events as the application's own code sees them: mouse events in view coordinates and
// modifier-flag changes, with the key modifiers as the event manager's bits.

#include "AppKit/Geometry.h"

#include <Qt>

namespace AppKit {

// The event manager's modifier bits.
inline constexpr unsigned kCmdKey = 0x0100;
inline constexpr unsigned kShiftKey = 0x0200;
inline constexpr unsigned kOptionKey = 0x0800; // Alt
inline constexpr unsigned kControlKey = 0x1000;

unsigned modifiersFromQt(Qt::KeyboardModifiers modifiers);

struct MouseEvent {
    Point location;       // in the view's own coordinates
    Point screenLocation; // y-up screen coordinates
    int clickCount = 1;
    unsigned modifiers = 0;
};

// What the application object's sendEvent() sees of the event stream.
struct ApplicationEvent {
    enum class Type { FlagsChanged, KeyDown, KeyUp, MouseDown };
    Type type = Type::FlagsChanged;
    unsigned modifiers = 0;
};

} // namespace AppKit
