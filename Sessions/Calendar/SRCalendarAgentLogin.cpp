#include "Calendar/SRCalendarAgentLogin.h"

#include "Carbon/LaunchServices.h"
#include "Foundation/FileManager.h"
#include "Foundation/Folders.h"
#include "Foundation/LocalizedString.h"

namespace FM = Foundation::FileManager;

namespace SRCalendarAgentLogin {

namespace {
constexpr std::size_t kMaxEntryBytes = 64u << 10;
}

std::string entryPath() {
    return Foundation::Folders::preferencesFolder() + "/autostart/" + kEntryName;
}

std::string templatePath() {
    return Foundation::resourcesFolder() + "/desktop/" + kEntryName;
}

bool install() {
    const auto entry = FM::readFile(templatePath(), kMaxEntryBytes);
    if (!entry)
        return false;
    const std::string path = entryPath();
    if (FM::readFile(path, kMaxEntryBytes) != entry) {
        FM::createDirectory(Foundation::Folders::preferencesFolder() + "/autostart", true);
        if (!FM::writeFileAtomically(path, *entry))
            return false;
    }
    if (!LaunchServices::isApplicationProgramRunning(kAgentApplication))
        if (const auto agent = LaunchServices::applicationProgram(kAgentApplication))
            LaunchServices::launchProgram(*agent);
    return true;
}

void remove() {
    if (FM::fileExists(entryPath(), false))
        FM::removeItem(entryPath());
}

} // namespace SRCalendarAgentLogin
