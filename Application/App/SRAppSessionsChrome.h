#pragma once
// The application around the sessions window, as the sessions controller asks it: the error
// log, the sessions window's toolbar, the sessions submenus with their named icons, the
// timed-recording dialog (made when first run) and the user defaults. The toolbar is made after
// the sessions controller, inside its window, and is connected once it exists; until then the
// toolbar requests do nothing. Main thread.

#include "Sessions/Window/SRSessionsChrome.h"

#include "Foundation/UserDefaults.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace AppKit {
class Image;
class MenuItem;
} // namespace AppKit

class SRNamedImages;
class SRSessionsMenus;
class SRSessionsToolbar;
class SRTimedRecordingController;
class SRTimedRecordingWindow;

class SRAppSessionsChrome final : public SRSessionsChrome {
public:
    // Told the name of each part the chrome makes, as the application tells its own.
    using Created = std::function<void(std::string_view name)>;

    // None of these is owned; each outlives the chrome.
    SRAppSessionsChrome(Foundation::UserDefaults& defaults, const SRNamedImages& images,
                        SRSessionsMenus& menus, Created created);
    ~SRAppSessionsChrome() override;

    // The toolbar of the sessions window and the menu item that shows or hides it.
    void connectToolbar(SRSessionsToolbar& toolbar, AppKit::MenuItem* toggleItem);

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

    // The timed-recording dialog, made with its window when first asked for.
    SRTimedRecordingController& timedRecordingController();

private:
    Foundation::UserDefaults& mDefaults;
    const SRNamedImages& mImages;
    SRSessionsMenus& mMenus;
    Created mCreated;
    SRSessionsToolbar* mToolbar = nullptr;
    AppKit::MenuItem* mToggleToolbarItem = nullptr;
    std::unique_ptr<SRTimedRecordingController> mTimedRecordingController;
    std::unique_ptr<SRTimedRecordingWindow> mTimedRecordingWindow;
};
