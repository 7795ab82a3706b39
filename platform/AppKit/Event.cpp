#include "AppKit/Event.h"

namespace AppKit {

unsigned modifiersFromQt(Qt::KeyboardModifiers m) {
    unsigned bits = 0;
    if (m & Qt::AltModifier) {
        bits |= kOptionKey;
    }
    if (m & Qt::ShiftModifier) {
        bits |= kShiftKey;
    }
    if (m & Qt::ControlModifier) {
        bits |= kCmdKey;
    }
    if (m & Qt::MetaModifier) {
        bits |= kControlKey;
    }
    return bits;
}

} // namespace AppKit
