#include "SRMainWindow.h"

#include "AppKit/Application.h"
#include "AppKit/Screen.h"
#include "Foundation/UserDefaults.h"
#include "SRControllerGeometry.h"
#include "SRViewNotifications.h"

namespace {

const char* const kFrameKey = "ControllerWindowRect";

} // namespace

SRMainWindow::SRMainWindow(const AppKit::Rect& contentRect, std::function<bool()> isFirstRun)
    : Window(contentRect, AppKit::kBorderlessWindowMask, Kind::Panel),
      isFirstRun_(std::move(isFirstRun)) {
    setOpaque(false);
    setLevel(AppKit::WindowLevel::Status);
    observers_.observe(kSRDefaultAudioSettingsChangedName, [this] { defaultsChanged(); });
    observers_.observe(kSRControllerFloatSuspend, [this] { suspendFloat(); });
    observers_.observe(AppKit::kApplicationWillTerminateNotification, [this] { onQuit(); });
}

void SRMainWindow::awakeFromNib() {
    setHidesOnDeactivate(false);
    setFloatingPanel(true);
    setBecomesKeyOnlyIfNeeded(true);
    setControllerWindowPos();
    defaultsChanged();
}

void SRMainWindow::setControllerWindowPos() {
    std::vector<AppKit::Rect> screens;
    for (const AppKit::Screen& screen : AppKit::Screen::screens()) {
        screens.push_back(screen.frame);
    }
    auto stored = Foundation::UserDefaults::standard().stringForKey(kFrameKey);
    bool firstRun = isFirstRun_ && isFirstRun_();
    setFrame(placeControllerWindow(stored, frame(), screens, firstRun), false);
}

void SRMainWindow::setFloatController(bool floating) {
    setFloatingPanel(floating);
    setBecomesKeyOnlyIfNeeded(floating);
}

void SRMainWindow::defaultsChanged() {
    setFloatController(Foundation::UserDefaults::standard().boolForKey(kSRFloatWindow));
}

void SRMainWindow::onQuit() {
    Foundation::UserDefaults::standard().setString(kFrameKey, AppKit::stringFromRect(frame()));
}
