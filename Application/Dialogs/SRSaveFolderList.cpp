#include "SRSaveFolderList.h"

#include "Foundation/FileManager.h"
#include "Foundation/Value.h"

#include <algorithm>

namespace SRSaveFolderList {

namespace {
std::string desktop() {
    return Foundation::FileManager::expandTilde("~/Desktop");
}
std::string music() {
    return Foundation::FileManager::expandTilde("~/Music");
}
bool contains(const std::vector<std::string>& list, const std::string& path) {
    return std::find(list.begin(), list.end(), path) != list.end();
}
} // namespace

std::vector<std::string> folders(const std::vector<std::string>& recent,
                                 const std::string& currentFolder) {
    std::vector<std::string> list = recent;
    for (const std::string& path :
         {Foundation::FileManager::expandTilde(currentFolder), desktop(), music()}) {
        if (!contains(list, path)) {
            list.push_back(path);
        }
    }
    std::sort(list.begin(), list.end());
    std::erase_if(list, [](const std::string& path) {
        return path.empty() || !Foundation::FileManager::isDirectory(path);
    });
    return list;
}

std::vector<std::string> recentFolders(const Foundation::UserDefaults& defaults) {
    std::vector<std::string> out;
    if (auto stored = defaults.arrayForKey(kSRRecentSaveLocations)) {
        for (const Foundation::Value& value : *stored) {
            if (const std::string* path = value.string()) {
                out.push_back(*path);
            }
        }
    }
    return out;
}

bool rememberChosenFolder(Foundation::UserDefaults& defaults, const std::string& folder) {
    Foundation::Array stored =
        defaults.arrayForKey(kSRRecentSaveLocations).value_or(Foundation::Array());
    if (folder.empty() || contains(recentFolders(defaults), folder) || folder == desktop() ||
        folder == music()) {
        return false;
    }
    stored.emplace_back(folder);
    if (stored.size() > kSRMaxRecentSaveLocations) {
        stored.erase(stored.begin(), stored.end() - long(kSRMaxRecentSaveLocations));
    }
    defaults.setObject(kSRRecentSaveLocations, std::move(stored));
    return true;
}

std::string displayName(const std::string& path) {
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/') {
        trimmed.pop_back();
    }
    std::size_t slash = trimmed.rfind('/');
    if (slash == std::string::npos || trimmed == "/") {
        return trimmed;
    }
    return trimmed.substr(slash + 1);
}

} // namespace SRSaveFolderList
