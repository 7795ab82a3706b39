// The localization table is a UTF-8 text file, resources/localization/Localizable.strings:
//   - one entry per line: the key (the English text), one TAB, the text to show;
//   - lines that are empty or begin with '#' are comments;
//   - in keys and texts, "\t", "\n" and "\\" stand for a tab, a line break and a backslash;
//   - a line without a TAB, or with an empty key, is skipped; a later entry replaces an
//     earlier one with the same key.
// The table is found in resourcesFolder() (see LocalizedString.h); a missing or unreadable
// table leaves every key shown as it stands.

#include "Foundation/LocalizedString.h"

#include "Foundation/FileManager.h"
#include "Foundation/Log.h"

#include <climits>
#include <cstdlib>
#include <mutex>
#include <unistd.h>

namespace Foundation {

namespace {

constexpr std::size_t kMaxTableBytes = 8u << 20;
constexpr const char* kTableName = "/localization/Localizable.strings";

std::string unescape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        char next = text[++i];
        out += next == 't' ? '\t' : next == 'n' ? '\n' : next;
    }
    return out;
}

std::string executableFolder() {
    char buffer[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) {
        return {};
    }
    std::string path(buffer, std::size_t(n));
    return path.substr(0, path.rfind('/'));
}

} // namespace

LocalizationTable LocalizationTable::parse(std::string_view text) {
    LocalizationTable table;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        if (line.empty() || line[0] == '#') {
            continue;
        }
        std::size_t tab = line.find('\t');
        if (tab == std::string_view::npos || tab == 0) {
            continue;
        }
        table.entries_[unescape(line.substr(0, tab))] = unescape(line.substr(tab + 1));
    }
    return table;
}

std::optional<LocalizationTable> LocalizationTable::load(const std::string& path, Error* error) {
    auto bytes = FileManager::readFile(path, kMaxTableBytes, error);
    if (!bytes) {
        return std::nullopt;
    }
    return parse(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
}

std::string LocalizationTable::lookup(std::string_view key) const {
    auto it = entries_.find(std::string(key));
    return it == entries_.end() ? std::string(key) : it->second;
}

std::string resourcesFolder() {
    if (const char* env = std::getenv("SONAREL_RESOURCES"); env && *env) {
        return env;
    }
    std::string installed = executableFolder() + "/../share/sonarel";
    if (FileManager::isDirectory(installed)) {
        return installed;
    }
    return SONAREL_SOURCE_RESOURCES;
}

std::string localizedString(std::string_view key) {
    static const LocalizationTable table = [] {
        std::string path = resourcesFolder() + kTableName;
        Error error;
        auto loaded = LocalizationTable::load(path, &error);
        if (!loaded) {
            log("No localization table: " + error.message);
            return LocalizationTable();
        }
        return *loaded;
    }();
    return table.lookup(key);
}

} // namespace Foundation
