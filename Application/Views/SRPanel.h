#pragma once
// A panel whose ability to become the key or main window can be switched, and which stays
// behind while it may not become main. Main thread.

#include "AppKit/Window.h"

class SRPanel : public AppKit::Window {
public:
    SRPanel(const AppKit::Rect& contentRect, unsigned styleMask);

    void setCanBecomeKeyWindow(bool flag) { canBecomeKey_ = flag; }
    void setCanBecomeMainWindow(bool flag) { canBecomeMain_ = flag; }
    bool canBecomeKeyWindow() const override { return canBecomeKey_; }
    bool canBecomeMainWindow() const override { return canBecomeMain_; }
    // Brings the panel to the front only while it may become main.
    void orderFront();

private:
    bool canBecomeMain_ = true;
    bool canBecomeKey_ = true;
};
