#pragma once
// The main menu and the dock menu: the recording items (record, pause, stop, timed
// recording), the three source items with their check marks, the show/hide controller items,
// a sessions submenu in each menu, the window items and the sessions window's toolbar items.
// Its actions only post notifications or pass the request on; its validation follows the
// recording state and the default session. Main thread.

#include "AppKit/Application.h"
#include "AppKit/Menu.h"
#include "Foundation/UserDefaults.h"
#include "SRAppRoles.h"
#include "SRPlatformQueries.h"
#include "Application/Views/SRModalRuns.h"
#include "Application/Views/SRObserverList.h"

#include <cstdint>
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

// The roles the menus are handed when they are made; anything left out is not there (its items
// do nothing, or validate as if there were nothing).
struct SRMenuRoles {
    const SRRecordingStatus* recording = nullptr; // nullptr: idle
    // The application's named images, for "Empty Image"; the platform's named images give the
    // recording items theirs.
    const SRNamedImages* images = nullptr;
    // nullptr: no about box; the key window's close button; the application terminates.
    SRApplicationCommands* application = nullptr;
    Foundation::UserDefaults* defaults = nullptr; // nullptr: the standard defaults
    SRPlatformQueries platform;
};

class SRMenuController final : public AppKit::MenuValidator, public SRSessionsMenus {
public:
    static constexpr std::size_t kMaxSessionTitle = 40;
    static constexpr int kFixedSessionItems = 3;

    // Builds both menus as the main menu's layout does, then awakeFromNib.
    explicit SRMenuController(SRMenuRoles roles = {});
    ~SRMenuController() override;
    SRMenuController(const SRMenuController&) = delete;
    SRMenuController& operator=(const SRMenuController&) = delete;

    // The roles of controllers made after the menus: the source items act on the sources, the
    // session items and the toolbar items on the sessions window and its toolbar. Neither is
    // owned; each outlives the menus. Until connected, those items do nothing.
    void connectSourceSelection(SRSourceSelection& sources) { mSources = &sources; }
    void connectSessions(SRMenuSessions& sessions, SRSessionsToolbar& toolbar);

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
                             const std::vector<std::shared_ptr<AppKit::Image>>& icons) override;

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
    void showAboutBox();
    void closeWindow();
    void quit();
    bool kextAvailable() const;
    bool inDockMenu(const AppKit::MenuItem& item) const;

    SRMenuRoles mRoles;
    SRSourceSelection* mSources = nullptr;
    SRMenuSessions* mSessions = nullptr;
    SRSessionsToolbar* mToolbar = nullptr;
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
    AppKit::Application* mInstalledIn = nullptr;
    SRObserverList mObservers;
    // A modal run keeps the dock items off. Runs nest (the preferences run the sound
    // settings): the items come back only when the outermost run ends.
    SRModalRuns mModalRuns{[this] { disableDockMenuItems(); }, [this] { enableDockMenuItems(); }};
    Foundation::ObserverToken mShowHideObserver;
};
