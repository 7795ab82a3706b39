#include "Utils/SRUtilsApplications.h"

#include "Carbon/LaunchServices.h"
#include "Foundation/FileManager.h"

#include <cctype>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace FM = Foundation::FileManager;

namespace {

bool beginsWithSlash(const std::string& text) {
    return !text.empty() && text[0] == '/';
}

// The URL of an item text: "/..." is a file (tilde-expanded), anything else must parse.
std::optional<std::string> urlOfItem(const std::string& text) {
    if (beginsWithSlash(text)) {
        std::string url = LaunchServices::fileURLFromPath(FM::expandTilde(text));
        return url.empty() ? std::nullopt : std::optional<std::string>(url);
    }
    return LaunchServices::isParsableURL(text) ? std::optional<std::string>(text) : std::nullopt;
}

// The identifier the open answers: the opener's, else the argument.
std::optional<std::string> openerIdentifier(const std::optional<std::string>& opener,
                                            const std::string& app) {
    if (!opener) {
        return std::nullopt;
    }
    std::optional<std::string> id =
        opener->empty() ? std::nullopt : LaunchServices::bundleIdentifierOfApplication(*opener);
    return id ? id : std::optional<std::string>(app);
}

std::optional<std::string> openItem(const std::string& itemText, const std::string& url,
                                    const std::string& app) {
    std::optional<std::string> appPath = SRUtils::appPathForFile(&itemText, app);
    if (!appPath || !FM::fileExists(*appPath)) {
        return std::nullopt;
    }
    // The Finder opening something that is not a path: the system's own handler opens it.
    bool systemChooses = app == SRUtils::kFinderBundleID && !beginsWithSlash(itemText);
    return openerIdentifier(LaunchServices::openURLs({url}, systemChooses ? "" : *appPath), app);
}

} // namespace

namespace SRUtils {

std::optional<std::string> appPathForFile(const std::string* file, const std::string& app) {
    if (auto path = appPathForBundleID(app)) {
        return path;
    }
    if (auto path = appPathForAppCreatorString(app)) {
        return path;
    }
    if (file) {
        if (auto path = defaultAppPathForFile(*file)) {
            return path;
        }
    }
    return appPathForBundleID(kFinderBundleID);
}

std::optional<std::string> appPathForBundleID(const std::string& bundleID) {
    return LaunchServices::applicationForBundleIdentifier(bundleID);
}

std::optional<std::string> appPathForAppCreatorString(const std::string& creator) {
    if (creator.size() != 4) {
        return std::nullopt;
    }
    OSType code = 0;
    for (char c : creator) {
        code = (code << 8) | std::uint8_t(c);
    }
    return appPathForCreatorOSType(code);
}

std::optional<std::string> appPathForCreatorOSType(OSType creator) {
    return LaunchServices::applicationForCreator(creator);
}

std::optional<std::string> defaultAppPathForFile(const std::string& file) {
    std::optional<std::string> url =
        beginsWithSlash(file) ? std::optional<std::string>(LaunchServices::fileURLFromPath(file))
        : LaunchServices::isParsableURL(file) ? std::optional<std::string>(file)
                                              : std::nullopt;
    if (!url || url->empty()) {
        return std::nullopt;
    }
    return LaunchServices::defaultApplicationForURL(*url);
}

std::string defaultAppIDForFile(const std::string& file) {
    std::optional<std::string> path = defaultAppPathForFile(file);
    if (path) {
        if (auto id = LaunchServices::bundleIdentifierOfApplication(*path)) {
            return *id;
        }
    }
    return creatorTypeStringForPath(path ? &*path : nullptr);
}

std::optional<std::string> openFile(const std::string* file, const std::string& app) {
    if (!file) {
        return std::nullopt;
    }
    std::string expanded = FM::expandTilde(*file);
    if (!FM::fileExists(expanded)) {
        return std::nullopt;
    }
    return openItem(*file, LaunchServices::fileURLFromPath(expanded), app);
}

std::optional<std::string> openURL(const std::string* url, const std::string& app) {
    if (!url) {
        return std::nullopt;
    }
    std::optional<std::string> item = urlOfItem(*url);
    return item ? openItem(*url, *item, app) : std::nullopt;
}

OSType creatorCodeForBundleID(const std::string& app) {
    std::optional<std::string> path = appPathForFile(nullptr, app);
    std::optional<std::string> id =
        path ? LaunchServices::bundleIdentifierOfApplication(*path) : std::nullopt;
    if (!path || (!id && !FM::fileExists(*path))) {
        return 0; // no application there at all
    }
    std::string lower = id.value_or("");
    for (char& c : lower) {
        c = char(std::tolower(static_cast<unsigned char>(c)));
    }
    if (id && lower != kFinderBundleID) {
        return LaunchServices::signatureOfApplication(*path);
    }
    // No identifier, or the Finder (also what stands in for an application not installed).
    if (app.size() != 4) {
        return 0;
    }
    OSType code = 0;
    for (char c : app) {
        code = (code << 8) | std::uint8_t(c);
    }
    return code;
}

OSType creatorTypeForPath(const std::string* path) {
    if (!path || FM::isDirectory(*path)) {
        return 0;
    }
    std::optional<Foundation::TypeAndCreator> codes = FM::typeAndCreator(*path);
    return codes ? codes->creator : 0;
}

std::string creatorTypeStringForPath(const std::string* path) {
    OSType code = creatorTypeForPath(path);
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        char c = char((code >> shift) & 0xFF);
        if (c == 0) {
            break;
        }
        text.push_back(c);
    }
    return text;
}

bool isApplicationRunning(const std::string& name) {
    for (const LaunchServices::RunningApplication& app : LaunchServices::runningApplications()) {
        if (app.name == name) {
            return true;
        }
    }
    return LaunchServices::isApplicationProgramRunning(name);
}

void quitApplicationsWithBundleIdentifier(const std::string& app) {
    for (const LaunchServices::RunningApplication& running :
         LaunchServices::runningApplications()) {
        std::optional<std::string> id =
            LaunchServices::bundleIdentifierOfApplication(running.applicationPath);
        std::string identifier = id ? *id : creatorTypeStringForPath(&running.applicationPath);
        if (identifier != app) {
            continue;
        }
        struct stat st;
        if (stat(("/proc/" + std::to_string(running.processIdentifier)).c_str(), &st) != 0) {
            return; // the process is gone: stop going through the list
        }
        LaunchServices::requestQuit(running.processIdentifier);
    }
}

std::string frontMostApplicationName() {
    return LaunchServices::frontmostApplicationName();
}

std::optional<std::string> getAppNameWithPID(pid_t pid) {
    for (const LaunchServices::RunningApplication& app : LaunchServices::runningApplications()) {
        // In-process stand-ins carry this process's id; they are not its name.
        if (app.processIdentifier == pid && pid != getpid() && !app.name.empty()) {
            return app.name;
        }
    }
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    if (!std::getline(comm, name) || name.empty()) {
        return std::nullopt;
    }
    return name;
}

} // namespace SRUtils
