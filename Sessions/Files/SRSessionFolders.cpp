#include "SRSessionFolders.h"

#include "Foundation/FileManager.h"
#include "Foundation/Folders.h"
#include "Foundation/LocalizedString.h"

#include <string_view>

namespace SRSessionFolders {

std::string saveFolder() {
    // The table gives the Mac form; its music folder is the user's XDG music folder here.
    const std::string text = Foundation::localizedString("~/Music/Sonarel Pro Recordings");
    constexpr std::string_view music = "~/Music/";
    if (text.compare(0, music.size(), music) == 0)
        return Foundation::Folders::musicFolder() + "/" + text.substr(music.size());
    return Foundation::FileManager::expandTilde(text);
}

std::string supportFolder() {
    return Foundation::Folders::applicationSupportFolder() + "/Sonarel Pro";
}

std::string sessionsFolder() {
    return supportFolder() + "/Sessions";
}

std::string processorsFolder() {
    return sessionsFolder() + "/Processors";
}

} // namespace SRSessionFolders
