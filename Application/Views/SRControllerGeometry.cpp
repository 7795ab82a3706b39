#include "SRControllerGeometry.h"

#include <algorithm>

namespace {

constexpr float kTestWidth = 171.0f;
constexpr float kTestInset = 10.0f;
constexpr float kDefaultX = 20.0f;
constexpr float kDefaultTopGap = 40.0f;
constexpr float kDragAllowance = 4.0f;

} // namespace

AppKit::Rect placeControllerWindow(const std::optional<std::string>& storedFrame,
                                   const AppKit::Rect& current,
                                   const std::vector<AppKit::Rect>& screenFrames, bool firstRun) {
    AppKit::Rect frame = current;
    // An unreadable stored frame counts as none.
    std::optional<AppKit::Rect> stored =
        storedFrame ? AppKit::rectFromString(*storedFrame) : std::nullopt;
    if (stored) {
        frame = *stored;
    }
    AppKit::Rect test =
        AppKit::Rect(frame.origin.x, frame.origin.y, kTestWidth, kControllerCollapsedHeight)
            .insetBy(kTestInset, kTestInset);
    bool onScreen =
        std::any_of(screenFrames.begin(), screenFrames.end(),
                    [&](const AppKit::Rect& screen) { return test.intersects(screen); });
    if (stored && onScreen && !firstRun) {
        return frame;
    }
    float firstScreenHeight = screenFrames.empty() ? 0.0f : screenFrames.front().size.height;
    return AppKit::Rect(kDefaultX, firstScreenHeight - kControllerExpandedHeight - kDefaultTopGap,
                        frame.size.width, kControllerExpandedHeight);
}

SRBackgroundClick backgroundClick(bool optionKey, bool applicationActive, bool floating,
                                  int clickCount) {
    if (optionKey) {
        return SRBackgroundClick{false, !applicationActive};
    }
    return SRBackgroundClick{!floating || clickCount > 1, false};
}

float limitDraggedY(float y, float height, float visibleTop) {
    float highest = visibleTop + kDragAllowance;
    return y + height >= highest ? highest - height : y;
}

AppKit::Rect frameWithHeight(const AppKit::Rect& frame, float height) {
    AppKit::Rect result = frame;
    result.origin.y += frame.size.height - height;
    result.size.height = height;
    return result;
}

std::optional<float> SRResizeStrip::mouseDown(int clickCount, float height, float pointerY) {
    prevY_ = pointerY;
    if (clickCount > 1) {
        singleClick_ = false;
        return height == kControllerExpandedHeight ? kControllerCollapsedHeight
                                                   : kControllerExpandedHeight;
    }
    return std::nullopt;
}

float SRResizeStrip::mouseDragged(float height, float pointerY) {
    dragged_ = true;
    float dy = pointerY - prevY_;
    float result = std::clamp(height - dy, kControllerCollapsedHeight, kControllerExpandedHeight);
    if (dy > 0) {
        direction_ = -1;
    } else if (dy < 0) {
        direction_ = 1;
    }
    prevY_ = pointerY;
    singleClick_ = false;
    return result;
}

SRResizeStrip::Release SRResizeStrip::mouseUp(float height, bool onStatusDisplay) {
    Release release{height, std::nullopt, false};
    if (direction_ > 0) {
        release.toolTips = true;
        release.height = kControllerExpandedHeight;
    } else if (direction_ < 0) {
        release.toolTips = false;
        release.height = kControllerCollapsedHeight;
    }
    if (onStatusDisplay) {
        singleClick_ = true;
        release.scheduleCycle = true;
    }
    direction_ = 0;
    return release;
}

bool SRResizeStrip::cycleStatusDisplay() {
    bool cycle = singleClick_ && !dragged_;
    singleClick_ = false;
    dragged_ = false;
    return cycle;
}
