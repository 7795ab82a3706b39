#pragma once
// The controller window's content view: draws the background image (lit while the application
// is active, dimmed while it is not), lets the user drag the borderless window by its
// background (never with its top edge more than 4 points above the visible area), and decides
// when a click activates the application. Clicks in its do-not-hit area reach no view; clicks
// while a modal window runs only bring the application to the front. Main thread.

#include "AppKit/View.h"
#include "SRLitBackground.h"
#include "SRObserverList.h"

class SRMainView : public AppKit::View {
public:
    explicit SRMainView(const AppKit::Rect& frame);

    void awakeFromNib();
    void finishedLoading() { background_.finishedLoading(); }
    void appBecameActive() { background_.setLit(true); }
    void appResignActive() { background_.setLit(false); }
    void setDoNotHitArea(AppKit::View* area) { doNotHitArea_ = area; }
    bool isLit() const { return background_.isLit(); }

    void drawRect(AppKit::GraphicsContext& context, const AppKit::Rect& dirty) override;
    AppKit::View* hitTest(AppKit::Point inSuperview) override;
    void mouseDown(const AppKit::MouseEvent& event) override;
    void mouseDragged(const AppKit::MouseEvent& event) override;

private:
    AppKit::View* doNotHitArea_ = nullptr;
    SRLitBackground background_{*this};
    AppKit::Point prevLocation_;
    AppKit::Point mouseDownLocation_;
    AppKit::Point mouseDownFrameOrigin_;
    SRObserverList observers_;
};
