#pragma once
// The saving tab's open-with pop-up: the applications a finished recording can be opened with,
// sorted by name, starting with a default set, grown by the user and remembered in the user
// default "CreatorApplications". Main thread.

#include "SRApplicationCatalog.h"
#include "SRApplicationMenuItem.h"
#include "Foundation/UserDefaults.h"
#include "SessionModel/SRSession.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

class SROpenWithMenu {
public:
    static constexpr const char* kDefaultsKey = "CreatorApplications";

    struct Entry {
        std::string name;
        std::string appPath; // whose icon is shown
    };

    // The catalog is not owned and must outlive the menu.
    explicit SROpenWithMenu(const SRApplicationCatalog& catalog = SRApplicationCatalog::desktop());

    // Fills the list from the user default, or the default set when it is absent.
    void loadHelperApplicationMenu(const Foundation::UserDefaults& defaults);
    // Adds an application; the identifier actually added (the bundle's own), or none.
    std::optional<std::string> addHelper(const std::optional<std::string>& identifier);
    // The application items, sorted by title without regard to case, and the index of the one
    // carrying the session's open-with application (none when no item does). When none does,
    // the session's application is added to the list (shown from the next rebuild), or, when
    // the session has none, becomes the file manager.
    std::vector<SRApplicationMenuItem> updateCreatorMenu(SRSession& session,
                                                         std::optional<std::size_t>* selected);
    // Removes the user default and loads the default set again.
    void clearHelperMenu(Foundation::UserDefaults& defaults);
    // Stores the list under the user default (identifier -> display name).
    void store(Foundation::UserDefaults& defaults) const;

    const std::map<std::string, Entry>& applications() const { return mApps; }

private:
    const SRApplicationCatalog& mCatalog;
    std::map<std::string, Entry> mApps;
};
