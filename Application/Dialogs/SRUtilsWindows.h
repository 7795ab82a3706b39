#pragma once
// SRUtils: window placement, check boxes, the floating alert panel built in code and the
// last-resort alert for an unexpected error. Geometry is in y-up screen coordinates. Main thread.

#include "AppKit/Button.h"
#include "AppKit/Geometry.h"
#include "AppKit/Image.h"
#include "AppKit/ImageView.h"
#include "AppKit/Screen.h"
#include "AppKit/TextField.h"
#include "AppKit/Window.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace SRUtils {

// Gives the window's frame this origin, size unchanged, without redrawing at once.
void moveWindow(AppKit::Window& window, AppKit::Point point);
// Centres the window on the screen's visible frame, without redrawing at once.
void centerWindow(AppKit::Window& window, const AppKit::Screen& screen);
// Where a frame of that size goes to be centred on the visible frame.
AppKit::Point centeredOrigin(AppKit::Size size, const AppKit::Rect& visibleFrame);
// The rectangle of the same size whose centre is the point.
AppKit::Rect matchRectCenter(const AppKit::Rect& rect, AppKit::Point point);
// True when the rectangle meets one of the visible frames, each shrunk by 22 points at the top
// and at the bottom.
bool isVisibleOnScreens(const AppKit::Rect& rect, const std::vector<AppKit::Rect>& visibleFrames);
// The same against the screens there are now.
bool isVisibleOnScreens(const AppKit::Rect& rect);

// True exactly when the button is on; off and mixed give false.
bool checkBoxState(const AppKit::Button& button);
void setCheckBox(AppKit::Button& button, bool flag);

// The parts of the alert panel, owned by its content view.
struct AlertPanel {
    std::unique_ptr<AppKit::Window> panel;
    AppKit::ImageView* imageView = nullptr;
    AppKit::Button* okButton = nullptr;
    AppKit::TextField* titleField = nullptr;
    AppKit::TextField* messageField = nullptr;
};
// A new floating panel, centred, not yet shown; the OK button runs action.
AlertPanel alertPanelWithTitle(const std::string& title, const std::string& message,
                               std::shared_ptr<AppKit::Image> image, std::function<void()> action);

// "Unexpected Error (<status>)", localized.
std::string unexpectedErrorTitle(std::int32_t status);
// Shows the alert with one "Quit" button, then ends the process at once.
[[noreturn]] void unexpectedError(std::int32_t status);

} // namespace SRUtils
