#include "SessionModel/SRSessionFileKind.h"

#include "Foundation/FileManager.h"
#include "SessionModel/SRSession.h"

#include <strings.h>

namespace {

bool hasExtension(const std::string& path, const char* extension) {
    const std::size_t slash = path.rfind('/');
    const std::size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash) || dot == slash + 1)
        return false;
    return strcasecmp(path.c_str() + dot + 1, extension) == 0;
}

bool holdsSessionArchive(const std::string& path) {
    const auto bytes = Foundation::FileManager::readFile(path, kSRMaxSessionFileBytes);
    return bytes && SRSession::sessionWithData(*bytes) != nullptr;
}

} // namespace

bool SRHasSessionFileCodes(const std::string& path) {
    const auto codes = Foundation::FileManager::typeAndCreator(path);
    return codes && codes->creator == kSRSessionFileCreator && codes->type == kSRSessionFileType;
}

bool SRHasOtherFileCodes(const std::string& path) {
    const auto codes = Foundation::FileManager::typeAndCreator(path);
    return codes && codes->type != 0 && codes->creator != 0 &&
           !(codes->creator == kSRSessionFileCreator && codes->type == kSRSessionFileType);
}

bool SRHasSessionExtension(const std::string& path) {
    return hasExtension(path, kSRSessionExtension);
}

SRSessionFileKind SRSessionFileKindOf(const std::string& path) {
    const auto codes = Foundation::FileManager::typeAndCreator(path);
    if (codes && codes->type != 0 && codes->creator != 0) {
        return codes->creator == kSRSessionFileCreator && codes->type == kSRSessionFileType
                   ? SRSessionFileKind::Session
                   : SRSessionFileKind::Package;
    }
    if (Foundation::FileManager::isDirectory(path))
        return SRSessionFileKind::None;
    if (hasExtension(path, kSRSessionExtension) && holdsSessionArchive(path))
        return SRSessionFileKind::Session;
    if (hasExtension(path, kSRPackageExtension))
        return SRSessionFileKind::Package;
    return SRSessionFileKind::None;
}
