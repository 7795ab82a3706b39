#include "SRMenuController.h"

#include "Foundation/Notification.h"
#include "SRMainNotifications.h"

#include "Foundation/NotificationCenter.h"
#include "Foundation/Value.h"
#include "SessionModel/SRSession.h"

#include <utility>

namespace {

void post(const char* name, const void* object = nullptr) {
    Foundation::NotificationCenter::defaultCenter().post(name, object);
}

// The first count characters (not bytes) of a UTF-8 text.
std::string firstCharacters(const std::string& text, std::size_t count) {
    std::size_t characters = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        bool startsCharacter = (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
        if (startsCharacter && characters++ == count) {
            return text.substr(0, i);
        }
    }
    return text;
}

// The desktop may show no tray icon: what brings a hidden controller back.
constexpr const char* kShowControllerAgainHint =
    "To show the controller again: right-click the Sessions window (beside its list) and choose "
    "Recording > Show Controller, use the tray icon's menu, or start Sonarel Pro again from the "
    "launcher";

bool isRecordingOrPaused(std::uint32_t state) {
    return state == krec || state == kpas;
}

} // namespace

SRMenuController::SRMenuController(SRMenuRoles roles) : mRoles(std::move(roles)) {
    mRoles.platform = mRoles.platform.withPlatformDefaults();
    buildMainMenu();
    buildDockMenu();
    mShowHideObserver = Foundation::NotificationCenter::defaultCenter().addObserver(
        SRNote::kShowHideControllerChanged, nullptr,
        [this](const Foundation::Notification& n) { controllerShowHideChanged(n.userInfo()); });
    setupMainMenu();
}

SRMenuController::~SRMenuController() {
    if (mInstalledIn != nullptr && AppKit::Application::shared() == mInstalledIn &&
        mInstalledIn->dockMenu() == mDockMenu.get()) {
        mInstalledIn->setDockMenu(nullptr);
    }
}

void SRMenuController::install(AppKit::Application& app) {
    if (mOwnedMainMenu) {
        app.setMainMenu(std::move(mOwnedMainMenu));
    }
    app.setDockMenu(mDockMenu.get());
    mInstalledIn = &app;
}

void SRMenuController::connectSessions(SRMenuSessions& sessions, SRSessionsToolbar& toolbar) {
    mSessions = &sessions;
    mToolbar = &toolbar;
}

std::string SRMenuController::localized(const std::string& key) const {
    return mRoles.platform.localized(key);
}

std::uint32_t SRMenuController::currentState() const {
    return mRoles.recording ? mRoles.recording->currentState() : kidl;
}

bool SRMenuController::kextAvailable() const {
    return mRoles.platform.isKextAvailable();
}

void SRMenuController::showAboutBox() {
    if (mRoles.application) {
        mRoles.application->showAboutBox();
    }
}

void SRMenuController::closeWindow() {
    if (mRoles.application) {
        mRoles.application->closeKeyWindow();
    } else if (auto* window = AppKit::Window::keyWindow()) {
        window->performClose();
    }
}

void SRMenuController::quit() {
    if (mRoles.application) {
        mRoles.application->quit();
    } else if (auto* app = AppKit::Application::shared()) {
        app->terminate();
    }
}

// ---- the layout ----

AppKit::MenuItem* SRMenuController::add(AppKit::Menu& menu, const std::string& title, int tag,
                                        AppKit::MenuItem::Action action, const std::string& key) {
    auto item = std::make_unique<AppKit::MenuItem>(localized(title), std::move(action), key);
    item->setTag(tag);
    item->setTarget(this);
    return menu.addItem(std::move(item));
}

void SRMenuController::buildMainMenu() {
    mOwnedMainMenu = std::make_unique<AppKit::Menu>();
    mMainMenu = mOwnedMainMenu.get();
    auto submenu = [this](const std::string& title) {
        auto holder = std::make_unique<AppKit::MenuItem>(localized(title));
        holder->setSubmenu(std::make_unique<AppKit::Menu>(localized(title)));
        return mMainMenu->addItem(std::move(holder))->submenu();
    };
    auto separator = [](AppKit::Menu& menu) { menu.addItem(AppKit::MenuItem::separator()); };

    AppKit::Menu& app = *submenu("Sonarel Pro");
    add(app, "About Sonarel Pro", 0, [this](AppKit::MenuItem&) { showAboutBox(); });
    separator(app);
    add(
        app, "Preferences...", 0, [this](AppKit::MenuItem&) { showPrefs(); }, "Ctrl+,");
    separator(app);
    add(
        app, "Quit Sonarel Pro", 0, [this](AppKit::MenuItem&) { quit(); }, "Ctrl+Q");

    AppKit::Menu& file = *submenu("File");
    // The application object validates this one: it needs a key window.
    add(
        file, "Close Window", kSRTagCloseWindow, [this](AppKit::MenuItem&) { closeWindow(); },
        "Ctrl+W")
        ->setTarget(nullptr);

    AppKit::Menu& recording = *submenu("Recording");
    mMainRecord = add(
        recording, "Record", kSRTagRecord, [this](AppKit::MenuItem&) { record(); }, "Ctrl+R");
    mMainPause = add(
        recording, "Pause", kSRTagPause, [this](AppKit::MenuItem&) { pause(); }, "Ctrl+P");
    mMainStop = add(
        recording, "Stop", kSRTagStop, [this](AppKit::MenuItem&) { stop(); }, "Ctrl+.");
    mMainTimed = add(
        recording, "Timed Recording...", kSRTagTimedRecording,
        [this](AppKit::MenuItem&) { timeRecording(); }, "Ctrl+T");
    separator(recording);
    add(recording, "Record Mac Audio", kSRTagMacAudio, [this](AppKit::MenuItem&) {
        if (mSources) {
            mSources->selectMacAudio();
        }
    });
    add(recording, "Record Input Device", kSRTagMicAudio, [this](AppKit::MenuItem&) {
        if (mSources) {
            mSources->selectMicAudio();
        }
    });
    add(recording, "Record Mac Audio and Input Device", kSRTagMacAndMicAudio,
        [this](AppKit::MenuItem&) {
            if (mSources) {
                mSources->selectMacAndMicAudio();
            }
        });
    separator(recording);
    mMainShowHide =
        add(recording, "Hide Controller", 0, [this](AppKit::MenuItem&) { showHideController(); });
    mMainShowHide->setToolTip(localized(kShowControllerAgainHint));
    auto sessionsHolder = std::make_unique<AppKit::MenuItem>(localized("Sessions"));
    sessionsHolder->setSubmenu(std::make_unique<AppKit::Menu>(localized("Sessions")));
    mMainSessionMenu = recording.addItem(std::move(sessionsHolder))->submenu();
    add(*mMainSessionMenu, "Show Sessions", 0, [this](AppKit::MenuItem&) { showSessions(); });
    add(*mMainSessionMenu, "Timed Recording...", kSRTagIdleOnly,
        [this](AppKit::MenuItem&) { timeRecording(); });
    separator(*mMainSessionMenu);

    AppKit::Menu& window = *submenu("Window");
    add(
        window, "Sessions", 0, [this](AppKit::MenuItem&) { showSessions(); }, "Ctrl+1");
    add(
        window, "History", 0, [this](AppKit::MenuItem&) { showHistory(); }, "Ctrl+2");
    add(
        window, "Equalizer", 0, [this](AppKit::MenuItem&) { showEqualizer(); }, "Ctrl+3");
    add(
        window, "Error Log", 0, [this](AppKit::MenuItem&) { showErrorLog(); }, "Ctrl+4");
    separator(window);
    add(window, "Hide Toolbar", kSRTagToggleToolbar, [this](AppKit::MenuItem& item) {
        if (mToolbar) {
            mToolbar->toggleToolbarShown(item);
        }
    });
    add(window, "Customize Toolbar...", kSRTagCustomizeToolbar, [this](AppKit::MenuItem&) {
        if (mToolbar) {
            mToolbar->runToolbarCustomizationPalette();
        }
    });
}

void SRMenuController::buildDockMenu() {
    mDockMenu = std::make_unique<AppKit::Menu>();
    AppKit::Menu& dock = *mDockMenu;
    // Positions 1 to 4 hold the items that depend on the recording state: a modal run's end
    // leaves them to validation.
    mDockShowHide =
        add(dock, "Hide Controller", 0, [this](AppKit::MenuItem&) { showHideController(); });
    mDockShowHide->setToolTip(localized(kShowControllerAgainHint));
    add(dock, "Record", kSRTagRecord, [this](AppKit::MenuItem&) { record(); });
    add(dock, "Pause", kSRTagPause, [this](AppKit::MenuItem&) { pause(); });
    add(dock, "Stop", kSRTagStop, [this](AppKit::MenuItem&) { stop(); });
    add(dock, "Timed Recording...", kSRTagTimedRecording,
        [this](AppKit::MenuItem&) { timeRecording(); });
    dock.addItem(AppKit::MenuItem::separator());
    auto sessions = std::make_unique<AppKit::MenuItem>(localized("Sessions"));
    sessions->setSubmenu(std::make_unique<AppKit::Menu>(localized("Sessions")));
    mDockSessionMenu = dock.addItem(std::move(sessions));
    dock.addItem(AppKit::MenuItem::separator());
    for (AppKit::MenuItem* item : {mainItemWithTag(kSRTagMacAudio), mainItemWithTag(kSRTagMicAudio),
                                   mainItemWithTag(kSRTagMacAndMicAudio)}) {
        dock.addItem(item->copy());
    }
    dock.addItem(AppKit::MenuItem::separator());
    add(dock, "Sessions Window", 0, [this](AppKit::MenuItem&) { showSessions(); });
    add(dock, "History", 0, [this](AppKit::MenuItem&) { showHistory(); });
    add(dock, "Equalizer", 0, [this](AppKit::MenuItem&) { showEqualizer(); });
    add(dock, "Error Log", 0, [this](AppKit::MenuItem&) { showErrorLog(); });
    add(dock, "Preferences...", 0, [this](AppKit::MenuItem&) { showPrefs(); });
    // The tray icon is the only menu of the application some desktops show.
    dock.addItem(AppKit::MenuItem::separator());
    add(dock, "About Sonarel Pro", 0, [this](AppKit::MenuItem&) { showAboutBox(); });
    add(dock, "Quit Sonarel Pro", 0, [this](AppKit::MenuItem&) { quit(); });
}

void SRMenuController::setupMainMenu() {
    mMainRecord->setImage(mRoles.platform.platformImage("main_menu_record"));
    mMainPause->setImage(mRoles.platform.platformImage("main_menu_pause"));
    mMainStop->setImage(mRoles.platform.platformImage("main_menu_stop"));
    mMainTimed->setImage(mRoles.platform.platformImage("main_menu_timed"));
}

AppKit::MenuItem* SRMenuController::mainItemWithTag(int tag) const {
    std::vector<AppKit::Menu*> menus{mMainMenu};
    while (!menus.empty()) {
        AppKit::Menu* menu = menus.back();
        menus.pop_back();
        for (const auto& item : menu->items()) {
            if (item->tag() == tag && !item->isSeparator()) {
                return item.get();
            }
            if (item->submenu() != nullptr) {
                menus.insert(menus.begin(), item->submenu());
            }
        }
    }
    return nullptr;
}

// ---- sessions submenus ----

std::unique_ptr<AppKit::MenuItem>
SRMenuController::sessionItem(const std::string& title, const std::string& path,
                              std::shared_ptr<AppKit::Image> icon) {
    auto item = std::make_unique<AppKit::MenuItem>(
        firstCharacters(title, kMaxSessionTitle),
        [this](AppKit::MenuItem& sender) { runSessionNow(sender); });
    item->setRepresentedObject(Foundation::Value(path));
    item->setTag(kSRTagSession);
    if (!icon && mRoles.images) {
        icon = mRoles.images->namedImage("Empty Image");
    }
    item->setImage(std::move(icon));
    item->setTarget(this);
    return item;
}

void SRMenuController::updateSessionsMenus(
    const std::vector<std::string>& titles, const std::vector<std::string>& paths,
    const std::vector<std::shared_ptr<AppKit::Image>>& icons) {
    auto dock = std::make_unique<AppKit::Menu>(localized("Sessions"));
    while (mMainSessionMenu->numberOfItems() > kFixedSessionItems) {
        mMainSessionMenu->removeItemAtIndex(mMainSessionMenu->numberOfItems() - 1);
    }
    for (std::size_t i = 0; i < titles.size() && i < paths.size(); ++i) {
        auto item = sessionItem(titles[i], paths[i], i < icons.size() ? icons[i] : nullptr);
        mMainSessionMenu->addItem(item->copy());
        dock->addItem(std::move(item));
    }
    mDockSessionMenu->setSubmenu(std::move(dock));
}

// ---- validation ----

bool SRMenuController::inDockMenu(const AppKit::MenuItem& item) const {
    return item.menu() == mDockMenu.get();
}

bool SRMenuController::validateMenuItem(AppKit::MenuItem& item) {
    std::uint32_t state = currentState();
    bool idle = state == kidl;
    bool enabled = true;
    auto checkSources = [&](bool mac, bool mic) {
        auto session = SRSession::defaultSession(
            mRoles.defaults ? *mRoles.defaults : Foundation::UserDefaults::standard());
        bool on = session && session->recFromMacAudio() == mac && session->recFromMicAudio() == mic;
        item.setState(on ? AppKit::kOnState : AppKit::kOffState);
    };
    switch (item.tag()) {
    case kSRTagIdleOnly:
    case kSRTagRecord:
    case kSRTagTimedRecording:
        enabled = idle;
        break;
    case kSRTagPause:
    case kSRTagStop:
        enabled = isRecordingOrPaused(state);
        break;
    case kSRTagMacAudio:
        checkSources(true, false);
        enabled = idle && kextAvailable();
        break;
    case kSRTagMicAudio:
        checkSources(false, true);
        enabled = idle;
        break;
    case kSRTagMacAndMicAudio:
        checkSources(true, true);
        enabled = idle && kextAvailable();
        break;
    case kSRTagToggleToolbar:
    case kSRTagCustomizeToolbar: {
        AppKit::Window* window = mSessions ? mSessions->sessionsWindow() : nullptr;
        enabled = window != nullptr && window->isKeyWindow();
        break;
    }
    case kSRTagSession:
        enabled = validateSessionMenuItem(item);
        break;
    default:
        break;
    }
    // While a modal window runs the dock's items stay off, whatever validation would say.
    if (mModalRuns.running() && inDockMenu(item)) {
        return false;
    }
    return enabled;
}

bool SRMenuController::validateSessionMenuItem(AppKit::MenuItem& item) {
    if (currentState() != kidl) {
        return false;
    }
    const std::string* path = item.representedObject().string();
    auto session = path && mSessions ? mSessions->sessionWithPath(*path) : nullptr;
    if (session && session->recFromMacAudio()) {
        return kextAvailable();
    }
    return true;
}

// ---- modal runs and the show/hide title ----

void SRMenuController::disableDockMenuItems() {
    for (const auto& item : mDockMenu->items()) {
        item->setEnabled(false);
    }
}

void SRMenuController::enableDockMenuItems() {
    for (int i = 0; i < mDockMenu->numberOfItems(); ++i) {
        if (i == 0 || i >= 5) {
            mDockMenu->itemAtIndex(i)->setEnabled(true);
        }
    }
}

void SRMenuController::controllerShowHideChanged(const Foundation::Dictionary& userInfo) {
    const Foundation::Value* title = userInfo.find(SRNote::kShowHideControllerTitle);
    if (title == nullptr || title->string() == nullptr) {
        return;
    }
    // Only the hiding item needs to say how a hidden controller comes back.
    const bool hides = *title->string() == localized("Hide Controller");
    for (AppKit::MenuItem* item : {mMainShowHide, mDockShowHide}) {
        item->setTitle(*title->string());
        item->setToolTip(hides ? localized(kShowControllerAgainHint) : std::string());
    }
}

// ---- actions ----

void SRMenuController::record() {
    post(kSR_Record);
}

void SRMenuController::pause() {
    post(kSR_Pause);
}

void SRMenuController::stop() {
    post(kSR_Stop);
}

void SRMenuController::timeRecording() {
    post(kSR_Request_Timed_Recording);
}

void SRMenuController::showSessions() {
    post(kSR_Show_Sessions, this);
}

void SRMenuController::showHistory() {
    post(kSRHistoryShow);
}

void SRMenuController::showEqualizer() {
    post(kSRShowRecordingEQ);
}

void SRMenuController::showErrorLog() {
    post(kSRShowErrorLog);
}

void SRMenuController::showPrefs() {
    post(kSRShowPreferences);
}

void SRMenuController::showHideController() {
    post(SRNote::kShowHideController, this);
}

void SRMenuController::runSessionNow(AppKit::MenuItem& item) {
    const std::string* path = item.representedObject().string();
    if (path != nullptr && mSessions) {
        mSessions->runSessionWithPath(*path);
    }
}
