#include "SRPanel.h"

SRPanel::SRPanel(const AppKit::Rect& contentRect, unsigned styleMask)
    : Window(contentRect, styleMask, Kind::Panel) {}

void SRPanel::orderFront() {
    if (canBecomeMainWindow()) {
        Window::orderFront();
    }
}
