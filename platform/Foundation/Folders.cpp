#include "Foundation/Folders.h"

#include "Foundation/FileManager.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace Foundation::Folders {

namespace {

std::string withoutTrailingSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

// An absolute path from the environment, or none (the XDG rules ignore relative ones).
std::optional<std::string> absoluteFromEnvironment(const char* name) {
    const char* value = std::getenv(name);
    if (!value || value[0] != '/') {
        return std::nullopt;
    }
    return withoutTrailingSlash(value);
}

std::string xdgHome(const char* variable, const char* fallbackUnderHome) {
    if (auto path = absoluteFromEnvironment(variable)) {
        return *path;
    }
    return homeFolder() + "/" + fallbackUnderHome;
}

constexpr std::size_t kMaxUserDirsBytes = 1 << 16;

std::string userDir(std::string_view entry, const char* fallbackName) {
    std::string home = homeFolder();
    auto text = FileManager::readFile(preferencesFolder() + "/user-dirs.dirs", kMaxUserDirsBytes);
    if (text) {
        std::string_view view(reinterpret_cast<const char*>(text->data()), text->size());
        if (auto path = userDirFromText(view, entry, home)) {
            return *path;
        }
    }
    return home + "/" + fallbackName;
}

} // namespace

std::string homeFolder() {
    if (auto home = absoluteFromEnvironment("HOME")) {
        return *home;
    }
    passwd entry{};
    passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_dir) {
        return withoutTrailingSlash(found->pw_dir);
    }
    return "/";
}

std::string applicationSupportFolder() {
    return xdgHome("XDG_DATA_HOME", ".local/share");
}
std::string cachesFolder() {
    return xdgHome("XDG_CACHE_HOME", ".cache");
}
std::string preferencesFolder() {
    return xdgHome("XDG_CONFIG_HOME", ".config");
}

std::string temporaryFolder() {
    if (auto path = absoluteFromEnvironment("TMPDIR")) {
        return *path;
    }
    return "/tmp";
}

std::string desktopFolder() {
    return userDir("XDG_DESKTOP_DIR", "Desktop");
}
std::string musicFolder() {
    return userDir("XDG_MUSIC_DIR", "Music");
}
std::string documentsFolder() {
    return userDir("XDG_DOCUMENTS_DIR", "Documents");
}

std::optional<std::string> userDirFromText(std::string_view text, std::string_view entry,
                                           const std::string& home) {
    std::optional<std::string> result;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        std::size_t start = line.find_first_not_of(" \t");
        if (start == std::string_view::npos || line[start] == '#') {
            continue;
        }
        line.remove_prefix(start);
        if (line.substr(0, entry.size()) != entry || line.size() <= entry.size() ||
            line[entry.size()] != '=') {
            continue;
        }
        std::string_view value = line.substr(entry.size() + 1);
        // The file's form is XDG_X_DIR="$HOME/..." or XDG_X_DIR="/absolute".
        if (value.size() < 2 || value.front() != '"') {
            continue;
        }
        std::size_t close = value.find('"', 1);
        if (close == std::string_view::npos) {
            continue;
        }
        std::string path;
        std::string_view inner = value.substr(1, close - 1);
        for (std::size_t i = 0; i < inner.size(); ++i) {
            if (inner[i] == '\\' && i + 1 < inner.size()) {
                path += inner[++i];
            } else {
                path += inner[i];
            }
        }
        if (path.rfind("$HOME", 0) == 0) {
            path = home + path.substr(5);
        }
        if (path.empty() || path[0] != '/') {
            continue;
        }
        result = withoutTrailingSlash(path);
    }
    return result;
}

} // namespace Foundation::Folders
