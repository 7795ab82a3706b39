#include "SRResizeView.h"

#include "AppKit/Window.h"
#include "Foundation/RunLoop.h"
#include "SRDrawerView.h"
#include "SRModalClicks.h"

SRResizeView::SRResizeView(const AppKit::Rect& frame) : View(frame) {}

SRResizeView::~SRResizeView() {
    Foundation::RunLoop::main().cancelPerforms(this);
}

AppKit::View* SRResizeView::hitTest(AppKit::Point inSuperview) {
    return swallowClickWhileModal() ? nullptr : View::hitTest(inSuperview);
}

void SRResizeView::setWindowHeight(float height) {
    if (AppKit::Window* window = this->window()) {
        window->setFrame(frameWithHeight(window->frame(), height), true);
    }
}

void SRResizeView::mouseDown(const AppKit::MouseEvent& event) {
    AppKit::Window* window = this->window();
    float height = window ? window->frame().size.height : 0.0f;
    if (auto target = strip_.mouseDown(event.clickCount, height, event.screenLocation.y)) {
        setWindowHeight(*target);
    }
}

void SRResizeView::mouseDragged(const AppKit::MouseEvent& event) {
    AppKit::Window* window = this->window();
    if (window == nullptr) {
        return;
    }
    setWindowHeight(strip_.mouseDragged(window->frame().size.height, event.screenLocation.y));
}

bool SRResizeView::onStatusView(AppKit::Point location) const {
    if (statusView_ == nullptr) {
        return false;
    }
    QPointF global = mapToGlobal(toQt(location));
    return statusView_->rect().contains(statusView_->mapFromGlobal(global).toPoint());
}

void SRResizeView::mouseUp(const AppKit::MouseEvent& event) {
    AppKit::Window* window = this->window();
    float height = window ? window->frame().size.height : 0.0f;
    SRResizeStrip::Release release = strip_.mouseUp(height, onStatusView(event.location));
    if (release.toolTips && drawer_ != nullptr) {
        drawer_->setToolTipsEnabled(*release.toolTips);
    }
    if (release.scheduleCycle) {
        Foundation::RunLoop::main().performAfterDelay(this, kStatusClickDelay,
                                                      [this] { cycleStatusDisplay(); });
    }
    setWindowHeight(release.height);
}

void SRResizeView::cycleStatusDisplay() {
    if (strip_.cycleStatusDisplay() && cycle_) {
        cycle_();
    }
}
