#pragma once
// What the editor's application menus need to know about installed applications: where the
// application for an identifier is, what it calls itself and whether it has an icon. The
// desktop implementation asks the launch services; tests give their own. Main thread.

#include <optional>
#include <string>

class SRApplicationCatalog {
public:
    virtual ~SRApplicationCatalog() = default;
    // The application with that bundle identifier, else with that creator text, else the
    // file manager; none when not even that is found.
    virtual std::optional<std::string> appPath(const std::string& identifier) const = 0;
    // The bundle identifier of the application at the path; none when nothing is there.
    virtual std::optional<std::string> bundleIdentifier(const std::string& appPath) const = 0;
    // The bundle identifier, else the creator code as text, of the application at the path;
    // empty when it has neither.
    virtual std::string identifierOrCreator(const std::string& appPath) const = 0;
    // The name shown for the application; none when it has none.
    virtual std::optional<std::string> displayName(const std::string& appPath) const = 0;
    virtual bool hasIcon(const std::string& appPath) const = 0;
    // The identifier of the application that opens the file; empty when none does.
    virtual std::string defaultAppIDForFile(const std::string& file) const = 0;

    // The desktop's catalog.
    static const SRApplicationCatalog& desktop();
};
