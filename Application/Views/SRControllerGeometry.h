#pragma once
// The controller window's geometry as plain functions and a small state machine: where the
// window goes at load, how far it may be dragged up, and how the resize strip collapses it to
// 102 points or expands it to 161 (the top edge never moves). Main thread.

#include "AppKit/Geometry.h"

#include <optional>
#include <string>
#include <vector>

inline constexpr float kControllerCollapsedHeight = 102.0f;
inline constexpr float kControllerExpandedHeight = 161.0f;
inline constexpr double kStatusClickDelay = 0.25;

// The frame at load: the stored frame when its test rectangle (151 x 82 at the stored origin
// plus 10) meets a screen and this is not the first run; otherwise (also for an unreadable
// stored frame) the current width, height
// 161, at x 20 with the top edge 40 points below the top of the first screen.
AppKit::Rect placeControllerWindow(const std::optional<std::string>& storedFrame,
                                   const AppKit::Rect& current,
                                   const std::vector<AppKit::Rect>& screenFrames, bool firstRun);

// What a click on the window's background does to the application: with the option key an
// inactive application hides the others and nothing activates; without it a floating window
// activates the application only on a double click, any other on every click.
struct SRBackgroundClick {
    bool activate = false;
    bool hideOthers = false;
    bool operator==(const SRBackgroundClick&) const = default;
};
SRBackgroundClick backgroundClick(bool optionKey, bool applicationActive, bool floating,
                                  int clickCount);

// The origin's y while dragging: the top edge stays at or below visibleTop + 4.
float limitDraggedY(float y, float height, float visibleTop);

// A frame of the new height whose top edge stays where it was.
AppKit::Rect frameWithHeight(const AppKit::Rect& frame, float height);

// The resize strip: double clicks toggle, drags follow the pointer, and a release settles by
// the last direction; a single click on the status display asks, 0.25 s later, for the next
// status message unless the strip was dragged meanwhile.
class SRResizeStrip {
public:
    // The new height on a double click, else none. pointerY in screen coordinates.
    std::optional<float> mouseDown(int clickCount, float height, float pointerY);
    // The height while dragging.
    float mouseDragged(float height, float pointerY);
    struct Release {
        float height;
        std::optional<bool> toolTips; // switch the drawer's tool tips
        bool scheduleCycle;           // cycle the status display after the delay
    };
    Release mouseUp(float height, bool onStatusDisplay);
    // The delayed call: whether to cycle the message; clears both flags.
    bool cycleStatusDisplay();

    int direction() const { return direction_; }
    bool singleClickPending() const { return singleClick_; }
    bool dragged() const { return dragged_; }

private:
    float prevY_ = 0;
    int direction_ = 0;
    bool singleClick_ = false;
    bool dragged_ = false;
};
