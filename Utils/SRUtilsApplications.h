#pragma once
// SRUtils: finding applications (by bundle identifier, four-character creator code or path),
// opening files and URLs with them, HFS creator codes, and running applications. An
// application's path is its desktop file. Where nothing else is found the file manager
// ("com.apple.finder") is the application of last resort. Main thread; no state.

#include "Carbon/LaunchServices.h"
#include "Carbon/MacTypes.h"

#include <optional>
#include <string>
#include <sys/types.h>

namespace SRUtils {

inline constexpr const char* kFinderBundleID = LaunchServices::kFinderBundleIdentifier;

// The application to use for a file (or none) and a preferred application: the one with that
// bundle identifier, else with that creator text, else the file's default, else the Finder.
std::optional<std::string> appPathForFile(const std::string* file, const std::string& app);
std::optional<std::string> appPathForBundleID(const std::string& bundleID);
// Exactly four characters: the application with those bytes as its creator code.
std::optional<std::string> appPathForAppCreatorString(const std::string& creator);
std::optional<std::string> appPathForCreatorOSType(OSType creator);
// The application the system opens a path ("/..." as a file) or URL text with.
std::optional<std::string> defaultAppPathForFile(const std::string& file);
// Its bundle identifier, else its creator code as text (empty when it has none).
std::string defaultAppIDForFile(const std::string& file);
// Opens with the application; the bundle identifier of the one that opened it (the argument
// when that one has none), or none when nothing could be opened.
std::optional<std::string> openFile(const std::string* file, const std::string& app);
std::optional<std::string> openURL(const std::string* url, const std::string& app);
// The creator code to stamp on files for the application, or 0.
OSType creatorCodeForBundleID(const std::string& app);
// The file's HFS creator code (0 for a folder or any failure), and as text.
OSType creatorTypeForPath(const std::string* path);
std::string creatorTypeStringForPath(const std::string* path);
// Whether a running application bears exactly this name.
bool isApplicationRunning(const std::string& name);
// Asks every running application with that identifier to quit.
void quitApplicationsWithBundleIdentifier(const std::string& app);
// The frontmost application's name; empty when it is not known.
std::string frontMostApplicationName();
std::optional<std::string> getAppNameWithPID(pid_t pid);

} // namespace SRUtils
