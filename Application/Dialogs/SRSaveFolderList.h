#pragma once
// The folders the save-location chooser offers, and how a folder chosen in its panel is
// remembered in "RecentSaveLocations". No user interface; main thread.

#include "Foundation/UserDefaults.h"
#include "Sessions/Editor/SRRecentSaveLocations.h"

#include <cstddef>
#include <string>
#include <vector>

// The most folders the list keeps (the session editor keeps as many): the oldest go first, so
// the list can never grow the settings file past what it can be read back with.
inline constexpr std::size_t kSRMaxRecentSaveLocations = 5;

namespace SRSaveFolderList {

// The recent folders plus the current folder (tilde-expanded), the Desktop and the Music
// folder, each once, sorted by plain comparison, keeping only the paths at which a directory
// exists as written (a leading "~" is not expanded for that test).
std::vector<std::string> folders(const std::vector<std::string>& recent,
                                 const std::string& currentFolder);
// The folders stored under "RecentSaveLocations" (texts only; empty when absent).
std::vector<std::string> recentFolders(const Foundation::UserDefaults& defaults);
// Appends a chosen folder to "RecentSaveLocations" unless it is there already or is the
// Desktop or the Music folder. True when it was appended.
bool rememberChosenFolder(Foundation::UserDefaults& defaults, const std::string& folder);
// What the file manager shows for the folder: its last path component ("/" for the root).
std::string displayName(const std::string& path);

} // namespace SRSaveFolderList
