#pragma once
// Splitting path strings into their folder and last component, for the utility topics.

#include <string>

namespace SRPathComponents {

// The folder part: "/" for a path in the root, empty for a bare name.
inline std::string parentOf(const std::string& path) {
    auto slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return std::string();
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

inline std::string lastComponent(const std::string& path) {
    auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace SRPathComponents
