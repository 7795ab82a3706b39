#include "Carbon/HFSPaths.h"

#include "Carbon/Volumes.h"

#include <sstream>

namespace {

std::string swapColonsAndSlashes(std::string text) {
    for (char& c : text) {
        c = c == '/' ? ':' : c == ':' ? '/' : c;
    }
    return text;
}

} // namespace

std::optional<std::string> HFSPath_FromPOSIX(const std::string& posixPath, bool isDirectory) {
    if (posixPath.empty() || posixPath[0] != '/') {
        return std::nullopt;
    }
    std::string path = posixPath;
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    VolumeInfo volume;
    if (Volume_ForPath(path, &volume) != 0) {
        return std::nullopt;
    }
    std::string rest = path.substr(volume.mountPoint == "/" ? 1 : volume.mountPoint.size());
    if (!rest.empty() && rest[0] == '/') {
        rest.erase(0, 1);
    }
    std::string hfs = swapColonsAndSlashes(volume.name) + ":" + swapColonsAndSlashes(rest);
    if (isDirectory && !rest.empty()) {
        hfs += ":";
    }
    return hfs;
}

std::optional<std::string> HFSPath_ToPOSIX(const std::string& hfsPath, bool) {
    auto colon = hfsPath.find(':');
    if (hfsPath.empty() || colon == 0) {
        return std::nullopt; // a relative HFS path
    }
    VolumeInfo volume;
    if (Volume_FindByName(swapColonsAndSlashes(hfsPath.substr(0, colon)), &volume) != 0) {
        return std::nullopt;
    }
    std::string rest = colon == std::string::npos ? "" : hfsPath.substr(colon + 1);
    while (!rest.empty() && rest.back() == ':') {
        rest.pop_back();
    }
    std::string posix = swapColonsAndSlashes(rest);
    // "." and ".." would leave the volume and empty names mean a parent in the HFS form:
    // neither names anything here.
    std::istringstream parts(posix);
    std::string part;
    while (std::getline(parts, part, '/')) {
        if (part == "." || part == ".." || part.empty()) {
            return std::nullopt;
        }
    }
    if (posix.empty()) {
        return volume.mountPoint;
    }
    return volume.mountPoint == "/" ? "/" + posix : volume.mountPoint + "/" + posix;
}
