#include "Utils/SRUtilsPaths.h"
#include "Utils/SRPathComponents.h"

#include "Carbon/HFSPaths.h"
#include "Foundation/FileManager.h"
#include "Foundation/Folders.h"

#include <climits>
#include <unistd.h>

namespace FM = Foundation::FileManager;

namespace {

using SRPathComponents::lastComponent;
using SRPathComponents::parentOf;

// Links followed at most, so a loop of links ends.
constexpr int kMaxAliasHops = 32;

std::string join(const std::string& folder, const std::string& name) {
    if (folder.empty()) {
        return name;
    }
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

std::optional<std::string> readLink(const std::string& path) {
    char buffer[PATH_MAX];
    ssize_t n = readlink(path.c_str(), buffer, sizeof buffer);
    if (n < 0 || std::size_t(n) >= sizeof buffer) {
        return std::nullopt;
    }
    return std::string(buffer, std::size_t(n));
}

} // namespace

namespace SRUtils {

std::string resolveAlias(const std::string& path, bool isDirectory) {
    std::string expanded = FM::expandTilde(path);
    if (expanded == "/") {
        return path;
    }
    while (expanded.size() > 1 && expanded.back() == '/') {
        expanded.pop_back();
    }
    std::string parent = parentOf(expanded);
    // A relative path's parent chain ends at its first component.
    std::string resolvedParent =
        parent.empty() || parent == expanded ? parent : resolveAlias(parent, true);
    return resolveSingleAlias(join(resolvedParent, lastComponent(expanded)), isDirectory);
}

std::string resolveSingleAlias(const std::string& path, bool) {
    std::string expanded = FM::expandTilde(path);
    std::string current = expanded;
    bool wasAlias = false;
    for (int hop = 0; hop < kMaxAliasHops; ++hop) {
        std::optional<std::string> target = readLink(current);
        if (!target) {
            // Not a link: an alias resolves only to something that exists.
            return wasAlias && FM::fileExists(current, false) ? current : expanded;
        }
        wasAlias = true;
        current = (*target)[0] == '/' ? *target : join(parentOf(current), *target);
    }
    return expanded;
}

std::optional<std::string> posixPathFromHFSPath(const std::string& hfsPath, bool isDir) {
    return HFSPath_ToPOSIX(hfsPath, isDir);
}

std::optional<std::string> hfsPathFromPosixPath(const std::string& posixPath, bool isDir) {
    return HFSPath_FromPOSIX(posixPath, isDir);
}

bool createDir(const std::string& path) {
    std::string resolved = resolveAlias(FM::expandTilde(path), true);
    if (resolved == "/") {
        return true;
    }
    if (FM::fileExists(resolved)) {
        return FM::isDirectory(resolved);
    }
    std::string parent = parentOf(resolved);
    if (!parent.empty() && parent != resolved) {
        createDir(parent);
    }
    FM::createDirectory(resolved, false);
    return FM::isDirectory(resolved);
}

std::optional<std::string> iteratedPath(const std::string& path, std::uint32_t maxTries) {
    if (!FM::fileExists(path)) {
        return path;
    }
    std::string name = lastComponent(path);
    auto dot = name.find_last_of('.');
    bool hasExtension = dot != std::string::npos && dot != 0;
    std::string base = hasExtension ? path.substr(0, path.size() - (name.size() - dot)) : path;
    std::string extension = hasExtension ? name.substr(dot + 1) : "";
    for (std::uint32_t n = 1; n <= maxTries; ++n) {
        std::string candidate = base + " " + std::to_string(n);
        if (hasExtension) {
            candidate += "." + extension;
        }
        if (!FM::fileExists(candidate)) {
            return candidate;
        }
    }
    return std::nullopt;
}

bool path(const std::string& path1, const std::string& path2) {
    auto a = FM::attributesOfItem(FM::expandTilde(path1), false);
    auto b = FM::attributesOfItem(FM::expandTilde(path2), false);
    return a && b && a->creationDate == b->creationDate && a->deviceNumber == b->deviceNumber &&
           a->fileNumber == b->fileNumber && a->modificationDate == b->modificationDate;
}

std::optional<std::string> getDesktopPath() {
    std::string desktop = Foundation::Folders::desktopFolder();
    if (!FM::createDirectory(desktop, true) || !FM::isDirectory(desktop)) {
        return std::nullopt;
    }
    return desktop;
}

std::string getRootName() {
    return "/";
}

} // namespace SRUtils
