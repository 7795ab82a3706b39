#include "SROpenWithMenu.h"

#include "Foundation/Value.h"
#include "SRCaseInsensitive.h"
#include "Utils/SRUtils.h"

#include <algorithm>

SROpenWithMenu::SROpenWithMenu(const SRApplicationCatalog& catalog) : mCatalog(catalog) {}

std::optional<std::string> SROpenWithMenu::addHelper(const std::optional<std::string>& identifier) {
    if (!identifier || mApps.contains(*identifier))
        return std::nullopt;
    const auto path = mCatalog.appPath(*identifier);
    if (!path)
        return std::nullopt;
    const auto name = mCatalog.displayName(*path);
    const auto bundle = mCatalog.bundleIdentifier(*path);
    if (!bundle || !name)
        return std::nullopt;
    mApps[*bundle] = Entry{*name, *path};
    return bundle;
}

void SROpenWithMenu::loadHelperApplicationMenu(const Foundation::UserDefaults& defaults) {
    mApps.clear();
    if (auto stored = defaults.dictionaryForKey(kDefaultsKey)) {
        for (const auto& [identifier, name] : *stored)
            addHelper(identifier);
        return;
    }
    const std::string player = "com.apple.QuickTime Player";
    if (addHelper(player) != player) {
        // The player is not installed and something else answered in its place.
        mApps.clear();
        addHelper("com.apple.quicktimeplayer");
    }
    addHelper("com.apple.iTunes");
    addHelper("com.apple.Finder");
}

std::vector<SRApplicationMenuItem>
SROpenWithMenu::updateCreatorMenu(SRSession& session, std::optional<std::size_t>* selected) {
    std::vector<SRApplicationMenuItem> items;
    for (const auto& [identifier, entry] : mApps) {
        auto at = std::upper_bound(items.begin(), items.end(), entry.name,
                                   [](const std::string& name, const SRApplicationMenuItem& item) {
                                       return SRCaseInsensitiveLess(name, item.title);
                                   });
        items.insert(at, SRApplicationMenuItem{entry.name, identifier, entry.appPath});
    }
    const auto& chosen = session.openWithApp();
    std::optional<std::size_t> match;
    for (std::size_t i = 0; chosen && i < items.size(); ++i)
        if (items[i].identifier == *chosen)
            match = i;
    if (!match) {
        if (chosen)
            addHelper(chosen);
        else
            session.setOpenWithApp(std::string(SRUtils::kFinderBundleID));
    }
    if (selected != nullptr)
        *selected = match;
    return items;
}

void SROpenWithMenu::clearHelperMenu(Foundation::UserDefaults& defaults) {
    defaults.removeObject(kDefaultsKey);
    loadHelperApplicationMenu(defaults);
}

void SROpenWithMenu::store(Foundation::UserDefaults& defaults) const {
    Foundation::Dictionary stored;
    for (const auto& [identifier, entry] : mApps)
        stored.set(identifier, entry.name);
    defaults.setObject(kDefaultsKey, Foundation::Value(std::move(stored)));
}
