#include "SRPlaylistMenu.h"

#include "Foundation/LocalizedString.h"

#include <algorithm>

namespace SRPlaylistMenu {

std::vector<Item> items(const std::vector<std::string>& names, const std::string& libraryTitle) {
    const std::string skipped[] = {Foundation::localizedString("Library"),
                                   Foundation::localizedString("Purchased Music"),
                                   Foundation::localizedString("Party Shuffle")};
    std::vector<Item> out{{libraryTitle, "", false}, {"", "", true}};
    for (const std::string& name : names) {
        if (std::find(std::begin(skipped), std::end(skipped), name) == std::end(skipped)) {
            out.push_back({name, name, false});
        }
    }
    return out;
}

} // namespace SRPlaylistMenu
