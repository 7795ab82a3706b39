#pragma once
// The application around the sessions window, as the sessions controller asks it: the error
// log, the sessions window's toolbar, the sessions submenus with their named icons, the
// application's timed-recording dialog and the user defaults. What belongs to the application
// object comes through the hooks; a missing hook does nothing. Main thread.

#include "Window/SRSessionsChrome.h"

#include "AppKit/Image.h"
#include "Foundation/UserDefaults.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class SRTimedRecordingController;

struct SRAppSessionsChromeHooks {
    using LogEntry = std::function<void(const std::string& title, const std::string& message)>;

    LogEntry logWarning;
    LogEntry logError;
    // The application's named images.
    std::function<std::shared_ptr<AppKit::Image>(const std::string&)> images;
    // Rebuilds the sessions submenus of the main and dock menus.
    std::function<void(const std::vector<std::string>& titles,
                       const std::vector<std::string>& paths,
                       const std::vector<std::shared_ptr<AppKit::Image>>& icons)>
        updateSessionsMenus;
    // The sessions window's toolbar.
    std::function<void(bool recording)> setToolbarRecording;
    std::function<void()> toggleToolbarShown;
    std::function<void()> customizeToolbar;
    // The application's timed-recording dialog; missing: no dialog, nothing is recorded.
    std::function<SRTimedRecordingController&()> timedRecordingController;
};

class SRAppSessionsChrome final : public SRSessionsChrome {
public:
    // The defaults are not owned and outlive the chrome.
    SRAppSessionsChrome(Foundation::UserDefaults& defaults, SRAppSessionsChromeHooks hooks)
        : mDefaults(defaults), mHooks(std::move(hooks)) {}

    void logWarning(const std::string& title, const std::string& message) override;
    void logError(const std::string& title, const std::string& message) override;
    void setToolbarRecording(bool recording) override;
    void toggleToolbarShown() override;
    void customizeToolbar() override;
    // Each icon is the named image, "Empty Image" when there is none by the name.
    void updateSessionsMenus(const std::vector<std::string>& titles,
                             const std::vector<std::string>& paths,
                             const std::vector<std::string>& icons) override;
    std::optional<std::pair<Foundation::Date, Foundation::Date>> runTimedRecordingDialog() override;
    bool sessionsWindowVisibleAtQuit() const override;
    std::shared_ptr<SRSession> newDefaultSession() override;

private:
    std::shared_ptr<AppKit::Image> image(const std::string& name) const;

    Foundation::UserDefaults& mDefaults;
    SRAppSessionsChromeHooks mHooks;
};
