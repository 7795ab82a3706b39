#pragma once
// The strip along the controller window's lower part: a double click or a drag collapses the
// window to 102 points or expands it to 161 (switching the drawer's tool tips), and a single
// click on the status display asks for the next status message 0.25 s after the release.
// Clicks while a modal window runs only bring the application to the front. Main thread.

#include "AppKit/View.h"
#include "SRControllerGeometry.h"

#include <functional>

class SRDrawerView;

class SRResizeView : public AppKit::View {
public:
    explicit SRResizeView(const AppKit::Rect& frame);
    ~SRResizeView() override;

    void setStatusView(AppKit::View* view) { statusView_ = view; }
    void setDrawerView(SRDrawerView* drawer) { drawer_ = drawer; }
    // What a single click on the status display does (the status controller's cycle).
    void setCycleMessage(std::function<void()> cycle) { cycle_ = std::move(cycle); }
    const SRResizeStrip& strip() const { return strip_; }
    // The delayed call after a click on the status display.
    void cycleStatusDisplay();

    AppKit::View* hitTest(AppKit::Point inSuperview) override;
    void mouseDown(const AppKit::MouseEvent& event) override;
    void mouseDragged(const AppKit::MouseEvent& event) override;
    void mouseUp(const AppKit::MouseEvent& event) override;

private:
    void setWindowHeight(float height);
    bool onStatusView(AppKit::Point location) const;

    AppKit::View* statusView_ = nullptr;
    SRDrawerView* drawer_ = nullptr;
    std::function<void()> cycle_;
    SRResizeStrip strip_;
};
