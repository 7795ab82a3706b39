#pragma once
// The sessions window's toolbar: its items (make, delete, edit, schedule, unschedule, start,
// share, clone and time sessions, and customize), the default and allowed arrangements, the
// rules that enable each item by the selection and the recording state, the show/hide title
// and the arrangement kept in the user defaults under the toolbar's identifier. Every button
// only forwards to the sessions controller. Main thread.

#include "AppKit/Image.h"
#include "AppKit/Menu.h"
#include "AppKit/Window.h"
#include "Foundation/UserDefaults.h"
#include "SRAppRoles.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class SRSession;
class SRToolbarController;

// What the toolbar asks of the sessions controller and tells it. Each command gets the
// toolbar controller as its sender.
class SRToolbarSessions {
public:
    virtual ~SRToolbarSessions() = default;
    // The signed index of the selected row, -1 when none.
    virtual int selectedRow() const = 0;
    virtual int numberOfSelectedRows() const = 0;
    // The selected row's session; none when no row is selected.
    virtual std::shared_ptr<SRSession> selectedSession() const = 0;
    virtual void addSession(SRToolbarController& sender) = 0;
    virtual void removeSession(SRToolbarController& sender) = 0;
    virtual void editSession(SRToolbarController& sender) = 0;
    virtual void scheduleSession(SRToolbarController& sender) = 0;
    virtual void unscheduleSession(SRToolbarController& sender) = 0;
    virtual void startSessionNow(SRToolbarController& sender) = 0;
    virtual void shareSession(SRToolbarController& sender) = 0;
    virtual void duplicateSession(SRToolbarController& sender) = 0;
    virtual void timedRecording(SRToolbarController& sender) = 0;
};

inline constexpr const char* kSRSessionToolbarIdentifier = "session_toolbar";
// The platform's standard items.
inline constexpr const char* kSRToolbarSeparatorItem = "NSToolbarSeparatorItem";
inline constexpr const char* kSRToolbarSpaceItem = "NSToolbarSpaceItem";
inline constexpr const char* kSRToolbarFlexibleSpaceItem = "NSToolbarFlexibleSpaceItem";

struct SRToolbarItem {
    std::string identifier;
    std::string label; // also the palette label; empty for the standard items
    std::string toolTip;
    std::shared_ptr<AppKit::Image> image;
    std::function<void()> action; // none for the standard items
    bool enabled = true;          // as last validated
};

struct SRToolbarEnvironment {
    const SRRecordingStatus* recording = nullptr; // nullptr: idle
    // The application's named images; nullptr: the platform's.
    const SRNamedImages* images = nullptr;
    Foundation::UserDefaults* defaults = nullptr; // nullptr: the standard defaults
    std::function<std::string(const std::string&)> localized;
    // Shows the customization palette (the toolbar's view gives it).
    std::function<void()> runPalette;
};

class SRToolbarController final : public AppKit::MenuValidator, public SRSessionsToolbar {
public:
    // Menu tags this controller validates.
    static constexpr int kTagToggleToolbar = 300;

    // Neither is owned; both outlive the controller. window may be null until set.
    SRToolbarController(SRToolbarSessions& sessions, AppKit::Window* window,
                        SRToolbarEnvironment environment = {});

    void setWindow(AppKit::Window* window) { mWindow = window; }
    void setRunPalette(std::function<void()> run) { mEnv.runPalette = std::move(run); }
    // Builds the items and reads the stored arrangement.
    void awakeFromNib();
    void loadToolbarItems();

    // The item under the identifier (the same object every time); nullptr for none.
    SRToolbarItem* itemForItemIdentifier(const std::string& identifier);
    const std::vector<std::string>& allowedItemIdentifiers() const { return mAllowedItems; }
    const std::vector<std::string>& defaultItemIdentifiers() const { return mDefaultItems; }
    // The arrangement shown now, and a new one (identifiers not allowed are left out); a new
    // one is stored in the user defaults.
    const std::vector<std::string>& itemIdentifiers() const { return mArrangement; }
    void setItemIdentifiers(const std::vector<std::string>& identifiers);

    bool isVisible() const { return mVisible; }
    void setVisible(bool visible);
    // Called whenever the arrangement or the visibility changes.
    void setChangeHandler(std::function<void()> handler) { onChange_ = std::move(handler); }

    bool validateToolbarItem(const SRToolbarItem& item) const;
    // Validates every item of the arrangement, storing the answers in the items.
    void validateVisibleItems();
    bool validateMenuItem(AppKit::MenuItem& item) override;

    void toggleToolbarShown(AppKit::MenuItem& sender) override;
    void runToolbarCustomizationPalette() override;
    void setRecording(bool recording) override { mRecording = recording; }
    bool recording() const { return mRecording; }

    // The buttons' actions.
    void add();
    void remove();
    void edit();
    void schedule();
    void unschedule();
    void start();
    void share();
    void clone();
    void timedRecording();

private:
    std::string localized(const std::string& key) const;
    std::string toolbarTitle() const;
    bool sessionsWindowIsKey() const;
    void store() const;
    void readStored();
    void changed();

    SRToolbarSessions& mSessionsController;
    AppKit::Window* mWindow;
    SRToolbarEnvironment mEnv;
    std::vector<std::string> mDefaultItems;
    std::vector<std::string> mAllowedItems;
    std::map<std::string, SRToolbarItem> mToolbarItems;
    std::vector<std::string> mArrangement;
    bool mVisible = true;
    bool mRecording = false;
    std::function<void()> onChange_;
};
