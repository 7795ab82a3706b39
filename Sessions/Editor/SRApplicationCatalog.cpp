#include "SRApplicationCatalog.h"

#include "Carbon/LaunchServices.h"
#include "Utils/SRUtils.h"

#include <filesystem>
#include <fstream>

namespace {

// The "Name=" entry of a desktop file's main group.
std::optional<std::string> desktopEntryName(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    bool inMainGroup = false;
    for (int lines = 0; lines < 1000 && std::getline(in, line); ++lines) {
        if (!line.empty() && line.front() == '[')
            inMainGroup = line == "[Desktop Entry]";
        else if (inMainGroup && line.rfind("Name=", 0) == 0 && line.size() > 5)
            return line.substr(5);
    }
    return std::nullopt;
}

class DesktopCatalog : public SRApplicationCatalog {
public:
    std::optional<std::string> appPath(const std::string& identifier) const override {
        return SRUtils::appPathForFile(nullptr, identifier);
    }
    std::optional<std::string> bundleIdentifier(const std::string& appPath) const override {
        return LaunchServices::bundleIdentifierOfApplication(appPath);
    }
    std::string identifierOrCreator(const std::string& appPath) const override {
        if (auto id = bundleIdentifier(appPath))
            return *id;
        return SRUtils::creatorTypeStringForPath(&appPath);
    }
    std::optional<std::string> displayName(const std::string& appPath) const override {
        if (auto name = desktopEntryName(appPath))
            return name;
        std::filesystem::path p(appPath);
        if (p.stem().empty())
            return std::nullopt;
        return p.stem().string();
    }
    bool hasIcon(const std::string& appPath) const override {
        std::error_code ec;
        return std::filesystem::exists(appPath, ec);
    }
    std::string defaultAppIDForFile(const std::string& file) const override {
        return SRUtils::defaultAppIDForFile(file);
    }
};

} // namespace

const SRApplicationCatalog& SRApplicationCatalog::desktop() {
    static const DesktopCatalog catalog;
    return catalog;
}
