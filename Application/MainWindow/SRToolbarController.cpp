#include "SRToolbarController.h"

#include "Foundation/Value.h"
#include "SRMainNotifications.h"

#include "Foundation/LocalizedString.h"
#include "SessionModel/SRSession.h"

#include <algorithm>
#include <utility>

namespace {

constexpr const char* kConfigurationKey = "NSToolbar Configuration session_toolbar";
constexpr const char* kIdentifiersKey = "TB Item Identifiers";
constexpr const char* kShownKey = "TB Is Shown";

struct ItemEntry {
    const char* identifier;
    const char* label;
    const char* toolTip;
    const char* image;
    void (SRToolbarController::*action)();
};

const ItemEntry kItems[] = {
    {"add_session", "New", "Add a new recording session.", "Toolbar Add",
     &SRToolbarController::add},
    {"remove_session", "Delete", "Delete the selected recording sessions.", "Toolbar Remove",
     &SRToolbarController::remove},
    {"edit_session", "Edit", "Edit the selected recording session.", "Toolbar Edit",
     &SRToolbarController::edit},
    {"schedule_session", "Schedule", "Schedule this session in iCal.", "Toolbar Schedule",
     &SRToolbarController::schedule},
    {"unschedule_session", "Unschedule", "Remove this recording session from the schedule.",
     "Toolbar Unschedule", &SRToolbarController::unschedule},
    {"start_session", "Record Now", "Use the settings in the session to record now.",
     "Toolbar Start", &SRToolbarController::start},
    {"share_session", "Share", "Package this session so it can be shared.", "Toolbar Sharing",
     &SRToolbarController::share},
    {"customize_toolbar", "Customize",
     "Customize the toolbar.  You can find some additional features here.", "Toolbar Customize",
     &SRToolbarController::runToolbarCustomizationPalette},
    {"clone_session", "Clone", "Create another session exactly like the selected one.",
     "Toolbar Clone", &SRToolbarController::clone},
    {"timed_recording", "Timed Recording",
     "Run a one time scheduled recording with the selected session.", "Toolbar Timed",
     &SRToolbarController::timedRecording},
};

} // namespace

SRToolbarController::SRToolbarController(SRToolbarSessions& sessions, AppKit::Window* window,
                                         SRToolbarEnvironment environment)
    : mSessionsController(sessions), mWindow(window), mEnv(std::move(environment)) {}

std::string SRToolbarController::localized(const std::string& key) const {
    return mEnv.localized ? mEnv.localized(key) : Foundation::localizedString(key);
}

void SRToolbarController::awakeFromNib() {
    mToolbarItems.clear();
    mDefaultItems.clear();
    mAllowedItems.clear();
    loadToolbarItems();
    mArrangement = mDefaultItems;
    readStored();
    setRecording(false);
}

void SRToolbarController::loadToolbarItems() {
    for (const ItemEntry& entry : kItems) {
        SRToolbarItem item;
        item.identifier = entry.identifier;
        item.label = localized(entry.label);
        item.toolTip = localized(entry.toolTip);
        item.image =
            mEnv.images ? mEnv.images->namedImage(entry.image) : AppKit::Image::named(entry.image);
        item.action = [this, action = entry.action] { (this->*action)(); };
        mToolbarItems[entry.identifier] = std::move(item);
    }
    for (const char* standard :
         {kSRToolbarSeparatorItem, kSRToolbarSpaceItem, kSRToolbarFlexibleSpaceItem}) {
        mToolbarItems[standard] = SRToolbarItem{standard, {}, {}, nullptr, {}, true};
    }
    mDefaultItems = {
        "add_session",        "remove_session", "edit_session",  "schedule_session",
        "unschedule_session", "start_session",  "share_session", kSRToolbarFlexibleSpaceItem,
        "customize_toolbar"};
    mAllowedItems = {"add_session",
                     "remove_session",
                     "edit_session",
                     "schedule_session",
                     "unschedule_session",
                     "start_session",
                     "share_session",
                     "customize_toolbar",
                     "clone_session",
                     "timed_recording",
                     kSRToolbarSeparatorItem,
                     kSRToolbarSpaceItem,
                     kSRToolbarFlexibleSpaceItem};
}

SRToolbarItem* SRToolbarController::itemForItemIdentifier(const std::string& identifier) {
    auto found = mToolbarItems.find(identifier);
    return found == mToolbarItems.end() ? nullptr : &found->second;
}

// ---- arrangement and visibility, kept in the user defaults ----

void SRToolbarController::setItemIdentifiers(const std::vector<std::string>& identifiers) {
    mArrangement.clear();
    for (const std::string& identifier : identifiers) {
        if (std::find(mAllowedItems.begin(), mAllowedItems.end(), identifier) !=
            mAllowedItems.end()) {
            mArrangement.push_back(identifier);
        }
    }
    store();
    changed();
}

void SRToolbarController::setVisible(bool visible) {
    mVisible = visible;
    store();
    changed();
}

void SRToolbarController::changed() {
    if (onChange_) {
        onChange_();
    }
}

void SRToolbarController::store() const {
    Foundation::Array identifiers;
    for (const std::string& identifier : mArrangement) {
        identifiers.emplace_back(identifier);
    }
    Foundation::UserDefaults& defaults =
        mEnv.defaults ? *mEnv.defaults : Foundation::UserDefaults::standard();
    defaults.setObject(kConfigurationKey,
                       Foundation::Value(Foundation::Dictionary{
                           {kIdentifiersKey, Foundation::Value(std::move(identifiers))},
                           {kShownKey, Foundation::Value(mVisible)}}));
}

void SRToolbarController::readStored() {
    Foundation::UserDefaults& defaults =
        mEnv.defaults ? *mEnv.defaults : Foundation::UserDefaults::standard();
    auto stored = defaults.dictionaryForKey(kConfigurationKey);
    if (!stored) {
        return;
    }
    if (const Foundation::Value* shown = stored->find(kShownKey); shown && shown->boolean()) {
        mVisible = *shown->boolean();
    }
    const Foundation::Value* list = stored->find(kIdentifiersKey);
    if (list == nullptr || list->array() == nullptr) {
        return;
    }
    std::vector<std::string> identifiers;
    for (const Foundation::Value& value : *list->array()) {
        if (const std::string* identifier = value.string();
            identifier && std::find(mAllowedItems.begin(), mAllowedItems.end(), *identifier) !=
                              mAllowedItems.end()) {
            identifiers.push_back(*identifier);
        }
    }
    mArrangement = std::move(identifiers);
}

// ---- validation ----

bool SRToolbarController::validateToolbarItem(const SRToolbarItem& item) const {
    std::uint32_t state = mEnv.recording ? mEnv.recording->currentState() : kidl;
    bool idle = state == kidl;
    std::shared_ptr<SRSession> session;
    if (mSessionsController.selectedRow() >= 0) {
        session = mSessionsController.selectedSession();
    }
    bool free = session && !session->busy();
    const std::string& id = item.identifier;
    if (id == "remove_session") {
        return free;
    }
    if (mSessionsController.numberOfSelectedRows() > 1) {
        return false;
    }
    if (id == "edit_session") {
        return free;
    }
    if (id == "schedule_session") {
        return free && !session->startDate();
    }
    if (id == "unschedule_session") {
        return free && session->startDate().has_value();
    }
    if (id == "start_session" || id == "timed_recording") {
        return free && idle;
    }
    if (id == "clone_session" || id == "share_session") {
        return session != nullptr;
    }
    return true;
}

void SRToolbarController::validateVisibleItems() {
    for (const std::string& identifier : mArrangement) {
        if (SRToolbarItem* item = itemForItemIdentifier(identifier)) {
            item->enabled = validateToolbarItem(*item);
        }
    }
}

bool SRToolbarController::sessionsWindowIsKey() const {
    return mWindow != nullptr && mWindow->isKeyWindow();
}

std::string SRToolbarController::toolbarTitle() const {
    return localized(mVisible ? "Hide Toolbar" : "Show Toolbar");
}

bool SRToolbarController::validateMenuItem(AppKit::MenuItem& item) {
    switch (item.tag()) {
    case 200:
    case 201:
    case 301:
        return sessionsWindowIsKey();
    case kTagToggleToolbar:
        if (!sessionsWindowIsKey()) {
            return false;
        }
        item.setTitle(toolbarTitle());
        return true;
    default:
        return false;
    }
}

void SRToolbarController::toggleToolbarShown(AppKit::MenuItem& sender) {
    setVisible(!mVisible);
    sender.setTitle(toolbarTitle());
}

void SRToolbarController::runToolbarCustomizationPalette() {
    if (mWindow != nullptr && mWindow->isVisible() && mEnv.runPalette) {
        mEnv.runPalette();
    }
}

// ---- the buttons ----

void SRToolbarController::add() {
    mSessionsController.addSession(*this);
}

void SRToolbarController::remove() {
    mSessionsController.removeSession(*this);
}

void SRToolbarController::edit() {
    mSessionsController.editSession(*this);
}

void SRToolbarController::schedule() {
    mSessionsController.scheduleSession(*this);
}

void SRToolbarController::unschedule() {
    mSessionsController.unscheduleSession(*this);
}

void SRToolbarController::start() {
    mSessionsController.startSessionNow(*this);
    mRecording = true;
}

void SRToolbarController::share() {
    mSessionsController.shareSession(*this);
}

void SRToolbarController::clone() {
    mSessionsController.duplicateSession(*this);
}

void SRToolbarController::timedRecording() {
    mSessionsController.timedRecording(*this);
}
