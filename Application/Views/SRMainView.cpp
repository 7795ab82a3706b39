#include "SRMainView.h"

#include "AppKit/Application.h"
#include "AppKit/Screen.h"
#include "SRControllerGeometry.h"
#include "SRModalClicks.h"

namespace {

// The top of the visible area of the screen that holds the frame (the first screen when none
// does).
float visibleTopFor(const AppKit::Rect& frame) {
    auto screens = AppKit::Screen::screens();
    for (const AppKit::Screen& screen : screens) {
        if (screen.frame.intersects(frame)) {
            return screen.visibleFrame.maxY();
        }
    }
    return screens.empty() ? frame.maxY() : screens.front().visibleFrame.maxY();
}

} // namespace

SRMainView::SRMainView(const AppKit::Rect& frame) : View(frame) {
    observers_.observe(AppKit::kApplicationDidFinishLaunchingNotification,
                       [this] { finishedLoading(); });
}

void SRMainView::awakeFromNib() {
    background_.load("controller", "dim_controller");
}

void SRMainView::drawRect(AppKit::GraphicsContext& context, const AppKit::Rect&) {
    background_.draw(context);
}

AppKit::View* SRMainView::hitTest(AppKit::Point inSuperview) {
    if (swallowClickWhileModal()) {
        return nullptr;
    }
    AppKit::Point p = inSuperview;
    if (superview() != nullptr) {
        p.x -= frame().origin.x;
        p.y -= frame().origin.y;
    }
    if (doNotHitArea_ != nullptr && doNotHitArea_->frame().contains(p)) {
        return nullptr;
    }
    return View::hitTest(inSuperview);
}

void SRMainView::mouseDown(const AppKit::MouseEvent& event) {
    AppKit::Application* app = AppKit::Application::shared();
    AppKit::Window* window = this->window();
    if (app != nullptr) {
        SRBackgroundClick click =
            backgroundClick(event.modifiers & AppKit::kOptionKey, app->isActive(),
                            window != nullptr && window->isFloatingPanel(), event.clickCount);
        if (click.hideOthers) {
            app->hideOtherApplications();
        }
        if (click.activate) {
            app->activateIgnoringOtherApps();
        }
    }
    mouseDownLocation_ = event.screenLocation;
    prevLocation_ = event.screenLocation;
    mouseDownFrameOrigin_ = window ? window->frame().origin : AppKit::Point{};
}

void SRMainView::mouseDragged(const AppKit::MouseEvent& event) {
    AppKit::Window* window = this->window();
    if (window == nullptr) {
        return;
    }
    AppKit::Rect frame = window->frame();
    AppKit::Point origin{mouseDownFrameOrigin_.x + event.screenLocation.x - mouseDownLocation_.x,
                         mouseDownFrameOrigin_.y + event.screenLocation.y - mouseDownLocation_.y};
    origin.y = limitDraggedY(origin.y, frame.size.height, visibleTopFor(frame));
    window->setFrameOrigin(origin);
    prevLocation_ = event.screenLocation;
}
