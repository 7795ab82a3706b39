#include "AppKit/InstanceMessage.h"

namespace AppKit::InstanceMessage {

namespace {

constexpr std::string_view kHeader("OPEN\0", 5);

bool acceptable(std::string_view path) {
    return !path.empty() && path.size() <= kMaxPathBytes && path.front() == '/' &&
           path.find('\0') == std::string_view::npos;
}

} // namespace

std::optional<std::string> encode(const std::vector<std::string>& paths) {
    if (paths.size() > kMaxPaths) {
        return std::nullopt;
    }
    std::string out(kHeader);
    for (const auto& path : paths) {
        if (!acceptable(path)) {
            return std::nullopt;
        }
        out += path;
        out.push_back('\0');
    }
    return out;
}

std::optional<std::vector<std::string>> decode(std::string_view message) {
    if (message.size() > kMaxMessageBytes || message.substr(0, kHeader.size()) != kHeader) {
        return std::nullopt;
    }
    std::vector<std::string> paths;
    std::string_view rest = message.substr(kHeader.size());
    while (!rest.empty()) {
        std::size_t end = rest.find('\0');
        if (end == std::string_view::npos || paths.size() == kMaxPaths) {
            return std::nullopt;
        }
        std::string_view path = rest.substr(0, end);
        if (!acceptable(path)) {
            return std::nullopt;
        }
        paths.emplace_back(path);
        rest.remove_prefix(end + 1);
    }
    return paths;
}

} // namespace AppKit::InstanceMessage
