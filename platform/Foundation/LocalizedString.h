#pragma once
// User-visible texts looked up by their English text in the localization table; a key with no
// entry is shown as it stands. Any thread.

#include "Foundation/Error.h"

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace Foundation {

class LocalizationTable {
public:
    // Parses the table's text form (see LocalizedString.cpp); malformed lines are skipped.
    static LocalizationTable parse(std::string_view text);
    static std::optional<LocalizationTable> load(const std::string& path, Error* error = nullptr);

    std::string lookup(std::string_view key) const;
    std::size_t size() const { return entries_.size(); }

private:
    std::unordered_map<std::string, std::string> entries_;
};

// The process's table, found and read on first use.
std::string localizedString(std::string_view key);

// The folder that holds the program's resources: $SONAREL_RESOURCES, else
// <executable's folder>/../share/sonarel when it exists, else the source tree's resources.
std::string resourcesFolder();

} // namespace Foundation
