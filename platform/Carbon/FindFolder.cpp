#include "Carbon/FindFolder.h"

#include "Carbon/Files.h"
#include "Foundation/Folders.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string localPreferencesFolder() {
    const char* dirs = std::getenv("XDG_CONFIG_DIRS");
    std::string list = dirs != nullptr && dirs[0] == '/' ? dirs : "/etc/xdg";
    return list.substr(0, list.find(':'));
}

bool makeFolders(const std::string& path) {
    for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        std::string part = path.substr(0, slash);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
            return false;
        }
        if (slash == std::string::npos) {
            return true;
        }
    }
}

} // namespace

OSErr FindFolder(SInt16 domain, OSType folderType, bool create, std::string* path) {
    std::string found;
    if (folderType == kPreferencesFolderType) {
        found = domain == kLocalDomain ? localPreferencesFolder()
                                       : Foundation::Folders::preferencesFolder();
    } else if (folderType == kDocumentsFolderType) {
        found = Foundation::Folders::documentsFolder();
    } else if (folderType == kTemporaryFolderType) {
        found = Foundation::Folders::temporaryFolder();
    } else if (folderType == kSystemFolderType) {
        found = "/";
    } else {
        return fnfErr;
    }
    struct stat st {};
    if (stat(found.c_str(), &st) != 0) {
        if (!create) {
            return fnfErr;
        }
        if (!makeFolders(found)) {
            return Files_ErrorFromErrno(errno);
        }
    } else if (!S_ISDIR(st.st_mode)) {
        return dirNFErr;
    }
    *path = found;
    return noErr;
}

OSErr GetApplicationFilePath(std::string* path) {
    char buffer[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length <= 0) {
        return ioErr;
    }
    path->assign(buffer, std::size_t(length));
    return noErr;
}
