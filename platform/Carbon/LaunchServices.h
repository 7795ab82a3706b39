#pragma once
// Finding, opening and quitting applications on the desktop. An application is named by the
// path of its desktop file. Bundle identifiers and creator codes of the applications the
// recorder talks about are mapped onto the user's desktop applications (the file manager, the
// default audio player); every other desktop file's identifier is its desktop id without
// ".desktop". Identifiers are compared without case. Main thread.

#include "Carbon/MacTypes.h"

#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace LaunchServices {

// The file manager, the application of last resort.
inline constexpr const char* kFinderBundleIdentifier = "com.apple.finder";

// The desktop application for a bundle identifier (mapped ones first, then by desktop id).
std::optional<std::string> applicationForBundleIdentifier(const std::string& bundleIdentifier);
// The desktop application for a creator code of the mapping table.
std::optional<std::string> applicationForCreator(OSType creator);
// The identifier of the application at a desktop-file path; none when nothing is there.
std::optional<std::string> bundleIdentifierOfApplication(const std::string& applicationPath);
// The creator code the mapping table gives the application, 0 when it gives none.
OSType signatureOfApplication(const std::string& applicationPath);
// The application that would open a URL: a file URL by the file's content type, any other URL
// by its scheme's handler.
std::optional<std::string> defaultApplicationForURL(const std::string& url);

// Opens the URLs with the application (empty: each URL's default handler). Answers the
// application that opened them, or none when the launch failed.
std::optional<std::string> openURLs(const std::vector<std::string>& urls,
                                    const std::string& applicationPath);

// Applications this installation carries as programs of their own are found by name: the
// program "sonarel-" + the name in lower case with blanks as dashes, beside the running program
// ("Sonarel Pro" -> sonarel-pro, the prefix not doubled). None when there is no such program.
std::optional<std::string> applicationProgram(const std::string& applicationName);
// Starts the program detached from this process (its own session, standard streams on
// /dev/null) with the arguments, so that it outlives this process. False when it cannot start.
bool launchProgram(const std::string& program, const std::vector<std::string>& arguments = {});
// Starts an application by name or identifier: this installation's program of that name, else
// the desktop application of that identifier. False when none is found or it cannot start.
bool launchApplication(const std::string& nameOrIdentifier);
// Whether a process of this user, with this process's home, runs a program of the application:
// this installation's, or a copy of it of the same name in any folder.
bool isApplicationProgramRunning(const std::string& applicationName);

// A file URL of an absolute path (its bytes escaped), and whether a text is a URL we can open.
std::string fileURLFromPath(const std::string& path);
std::optional<std::string> pathFromFileURL(const std::string& url);
bool isParsableURL(const std::string& text);

struct RunningApplication {
    std::string name;            // the application's display name
    std::string applicationPath; // its desktop file, or the stand-in's own identifier path
    pid_t processIdentifier = 0;
};

// The user's processes that run a desktop application's program, then the in-process
// applications that registered themselves, in that order.
std::vector<RunningApplication> runningApplications();
// In-process stand-ins for outside applications (such as the music library) announce that they
// run or stopped; they are listed with the process's own id.
void registerRunningApplication(const std::string& name, const std::string& applicationPath);
void unregisterRunningApplication(const std::string& name);

// Asks the process to quit (SIGTERM; never another user's process, never this process).
// Answers 0 or the errno of the failed signal.
int requestQuit(pid_t processIdentifier);

// The name of the frontmost application: the desktop application whose process owns the
// display's active window, else that window's class; empty when no window is active.
std::string frontmostApplicationName();

} // namespace LaunchServices
