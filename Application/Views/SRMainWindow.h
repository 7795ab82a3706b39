#pragma once
// The controller window: a borderless, transparent panel with a shadow that floats above other
// windows when the user default "FloatWindow" says so (suspended by
// "SR_Controller_Float_Suspend" until the next "SRDefaultAudioSettingsChanged"), places
// itself at load and stores its frame under "ControllerWindowRect" at quit. While it floats it
// never becomes key. Main thread.

#include "AppKit/Window.h"
#include "SRObserverList.h"

#include <functional>

class SRMainWindow : public AppKit::Window {
public:
    // isFirstRun answers whether this is the application's first run.
    SRMainWindow(const AppKit::Rect& contentRect, std::function<bool()> isFirstRun);

    void awakeFromNib();
    void setControllerWindowPos();
    void setFloatController(bool floating);
    void defaultsChanged();
    void suspendFloat() { setFloatController(false); }
    void onQuit();

    bool canBecomeKeyWindow() const override { return !becomesKeyOnlyIfNeeded(); }
    bool canBecomeMainWindow() const override { return false; }

private:
    std::function<bool()> isFirstRun_;
    SRObserverList observers_;
};
