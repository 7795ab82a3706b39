#pragma once
// The main menu and the dock menu: the recording items (record, pause, stop, timed
// recording), the three source items with their check marks, the show/hide controller items,
// a sessions submenu in each menu, the window items and the sessions window's toolbar items.
// Its actions only post notifications or pass the request on; its validation follows the
// recording state and the default session. Main thread.

#include "AppKit/Application.h"
#include "AppKit/Menu.h"
#include "Foundation/UserDefaults.h"
#include "Application/Views/SRObserverList.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class SRSession;

// Tags of the menu items that validation knows.
enum SRMenuTag : int {
    kSRTagIdleOnly = 1, // the sessions submenu's timed-recording item
    kSRTagRecord = 101,
    kSRTagPause = 102,
    kSRTagStop = 103,
    kSRTagMacAudio = 104,
    kSRTagMicAudio = 105,
    kSRTagMacAndMicAudio = 106,
    kSRTagTimedRecording = 107,
    kSRTagCloseWindow = 100, // validated by the application object
    kSRTagToggleToolbar = 300,
    kSRTagCustomizeToolbar = 301,
    kSRTagSession = 10000,
};

// What the menus need of the rest of the application; anything left out is not there (its
// items do nothing, or validate as if there were nothing).
struct SRMenuEnvironment {
    std::function<std::uint32_t()> currentState;  // missing: idle
    std::function<bool()> isKextAvailable;        // missing: SRUtils::isKextAvailable
    Foundation::UserDefaults* defaults = nullptr; // nullptr: the standard defaults
    // The application's named images (its getImage), for "Empty Image"; the platform's named
    // images give the recording items theirs.
    std::function<std::shared_ptr<AppKit::Image>(const std::string&)> images;
    std::function<std::shared_ptr<AppKit::Image>(const std::string&)> platformImage;
    // The sessions controller.
    std::function<AppKit::Window*()> sessionsWindow;
    std::function<std::shared_ptr<SRSession>(const std::string& path)> sessionWithPath;
    std::function<void(const std::string& path)> runSessionWithPath;
    std::function<void(AppKit::MenuItem&)> toggleToolbarShown;
    std::function<void(AppKit::MenuItem&)> customizeToolbar;
    // The controller window's controller.
    std::function<void()> selectMacAudio;
    std::function<void()> selectMicAudio;
    std::function<void()> selectMacAndMicAudio;
    // The application object's own items.
    std::function<void()> showAboutBox;
    std::function<void()> closeWindow; // missing: the key window's close button
    std::function<void()> quit;        // missing: the application terminates
    std::function<std::string(const std::string&)> localized;
};

class SRMenuController : public AppKit::MenuValidator {
public:
    static constexpr std::size_t kMaxSessionTitle = 40;
    static constexpr int kFixedSessionItems = 3;

    // Builds both menus as the main menu's layout does, then awakeFromNib.
    explicit SRMenuController(SRMenuEnvironment environment = {});
    ~SRMenuController() override;
    SRMenuController(const SRMenuController&) = delete;
    SRMenuController& operator=(const SRMenuController&) = delete;

    // Hands the main menu to the application and shows the dock menu from its tray.
    void install(AppKit::Application& app);

    // The menus; the main menu stays reachable after install.
    AppKit::Menu& mainMenu() const { return *mMainMenu; }
    AppKit::Menu& dockMenu() const { return *mDockMenu; }
    AppKit::Menu& mainSessionMenu() const { return *mMainSessionMenu; }
    AppKit::MenuItem& dockSessionItem() const { return *mDockSessionMenu; }
    AppKit::MenuItem& mainShowHide() const { return *mMainShowHide; }
    AppKit::MenuItem& dockShowHide() const { return *mDockShowHide; }
    // The first item with the tag anywhere in the main menu; nullptr when none.
    AppKit::MenuItem* mainItemWithTag(int tag) const;

    // Rebuilds both sessions submenus: one item per session, in order.
    void updateSessionsMenus(const std::vector<std::string>& titles,
                             const std::vector<std::string>& paths,
                             const std::vector<std::shared_ptr<AppKit::Image>>& icons);

    bool validateMenuItem(AppKit::MenuItem& item) override;
    bool validateSessionMenuItem(AppKit::MenuItem& item);

    void disableDockMenuItems();
    void enableDockMenuItems();
    void controllerShowHideChanged(const Foundation::Dictionary& userInfo);

    // Actions.
    void record();
    void pause();
    void stop();
    void timeRecording();
    void showSessions();
    void showHistory();
    void showEqualizer();
    void showErrorLog();
    void showPrefs();
    void showHideController();
    void runSessionNow(AppKit::MenuItem& item);

private:
    void buildMainMenu();
    void buildDockMenu();
    void setupMainMenu();
    AppKit::MenuItem* add(AppKit::Menu& menu, const std::string& title, int tag,
                          AppKit::MenuItem::Action action, const std::string& key = {});
    std::unique_ptr<AppKit::MenuItem> sessionItem(const std::string& title, const std::string& path,
                                                  std::shared_ptr<AppKit::Image> icon);
    std::string localized(const std::string& key) const;
    std::uint32_t currentState() const;
    bool kextAvailable() const;
    bool inDockMenu(const AppKit::MenuItem& item) const;

    SRMenuEnvironment env_;
    std::unique_ptr<AppKit::Menu> mOwnedMainMenu;
    AppKit::Menu* mMainMenu = nullptr;
    std::unique_ptr<AppKit::Menu> mDockMenu;
    AppKit::Menu* mMainSessionMenu = nullptr;
    AppKit::MenuItem* mDockSessionMenu = nullptr;
    AppKit::MenuItem* mMainRecord = nullptr;
    AppKit::MenuItem* mMainPause = nullptr;
    AppKit::MenuItem* mMainStop = nullptr;
    AppKit::MenuItem* mMainTimed = nullptr;
    AppKit::MenuItem* mMainShowHide = nullptr;
    AppKit::MenuItem* mDockShowHide = nullptr;
    AppKit::Application* installedIn_ = nullptr;
    bool dockLocked_ = false; // a modal run keeps the dock items off
    SRObserverList observers_;
    Foundation::ObserverToken showHideObserver_;
};
