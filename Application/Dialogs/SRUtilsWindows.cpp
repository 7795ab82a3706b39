#include "SRUtilsWindows.h"

#include "AppKit/Alert.h"
#include "AppKit/ImageView.h"
#include "AppKit/TextField.h"
#include "Foundation/LocalizedString.h"

#include <unistd.h>

namespace SRUtils {

namespace {
// The menu bar at the top and the Dock at the bottom may cover this much of a visible frame.
constexpr float kScreenEdgeMargin = 22.0f;

AppKit::TextField* makeLabel(const AppKit::Rect& frame, const std::string& text, float size) {
    auto* field = new AppKit::TextField(frame, false);
    field->setBezeled(false);
    field->setDrawsBackground(false);
    field->setFont(AppKit::Font::system(size));
    field->setStringValue(text);
    return field;
}
} // namespace

void moveWindow(AppKit::Window& window, AppKit::Point point) {
    AppKit::Rect frame = window.frame();
    frame.origin = point;
    window.setFrame(frame, false);
}

AppKit::Point centeredOrigin(AppKit::Size size, const AppKit::Rect& visible) {
    return {visible.origin.x + visible.size.width * 0.5f - size.width * 0.5f,
            visible.origin.y + visible.size.height * 0.5f - size.height * 0.5f};
}

void centerWindow(AppKit::Window& window, const AppKit::Screen& screen) {
    moveWindow(window, centeredOrigin(window.frame().size, screen.visibleFrame));
}

AppKit::Rect matchRectCenter(const AppKit::Rect& rect, AppKit::Point point) {
    return AppKit::Rect(point.x - rect.size.width * 0.5f, point.y - rect.size.height * 0.5f,
                        rect.size.width, rect.size.height);
}

bool isVisibleOnScreens(const AppKit::Rect& rect, const std::vector<AppKit::Rect>& visibleFrames) {
    for (const AppKit::Rect& visible : visibleFrames) {
        AppKit::Rect usable(visible.origin.x, visible.origin.y + kScreenEdgeMargin,
                            visible.size.width, visible.size.height - 2 * kScreenEdgeMargin);
        if (rect.intersects(usable)) {
            return true;
        }
    }
    return false;
}

bool isVisibleOnScreens(const AppKit::Rect& rect) {
    std::vector<AppKit::Rect> frames;
    for (const AppKit::Screen& screen : AppKit::Screen::screens()) {
        frames.push_back(screen.visibleFrame);
    }
    return isVisibleOnScreens(rect, frames);
}

bool checkBoxState(const AppKit::Button& button) {
    return button.state() == AppKit::kOnState;
}

void setCheckBox(AppKit::Button& button, bool flag) {
    button.setState(flag ? AppKit::kOnState : AppKit::kOffState);
}

AlertPanel alertPanelWithTitle(const std::string& title, const std::string& message,
                               std::shared_ptr<AppKit::Image> image, std::function<void()> action) {
    const AppKit::Rect content(0, 0, 468, 145);
    AlertPanel alert;
    alert.panel = std::make_unique<AppKit::Window>(content, AppKit::kTitledWindowMask,
                                                   AppKit::Window::Kind::Panel);
    alert.panel->setFrame(content, false);

    alert.imageView = new AppKit::ImageView(AppKit::Rect(20, 25, 77, 85), std::move(image));

    alert.okButton = new AppKit::Button(AppKit::Rect(350, 12, 104, 32));
    alert.okButton->setTitle("OK");
    alert.okButton->setKeyEquivalent("Return");
    alert.okButton->setState(AppKit::kOffState);
    alert.okButton->setAllowsMixedState(false);
    alert.okButton->setAction([action = std::move(action)](AppKit::Button&) {
        if (action) {
            action();
        }
    });

    alert.titleField = makeLabel(AppKit::Rect(102, 85, 414, 17), title, 13);
    alert.messageField = makeLabel(AppKit::Rect(102, 48, 349, 30), message, 11);

    auto* view = new AppKit::View(content);
    view->addSubview(alert.imageView);
    view->addSubview(alert.okButton);
    view->addSubview(alert.titleField);
    view->addSubview(alert.messageField);
    alert.panel->setContentView(view);

    alert.panel->setFloatingPanel(true);
    alert.panel->center();
    return alert;
}

std::string unexpectedErrorTitle(std::int32_t status) {
    return Foundation::localizedString("Unexpected Error (") + std::to_string(status) + ")";
}

void unexpectedError(std::int32_t status) {
    AppKit::runAlertPanel(unexpectedErrorTitle(status), "", Foundation::localizedString("Quit"), "",
                          "");
    // Nothing is saved and nobody is told: the state of the process cannot be trusted.
    _exit(EXIT_FAILURE);
}

} // namespace SRUtils
