#include "AppleScript/ScriptLauncher.h"

#include "Carbon/LaunchServices.h"

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool isExecutableFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

} // namespace

std::string ScriptApplicationProgram(const std::string& applicationName) {
    if (applicationName == "Sonarel Pro") {
        if (const char* chosen = std::getenv("SONAREL_APP"); chosen != nullptr && *chosen) {
            return isExecutableFile(chosen) ? std::string(chosen) : std::string();
        }
    }
    return LaunchServices::applicationProgram(applicationName).value_or(std::string());
}

bool ScriptLaunchApplication(const std::string& applicationName) {
    std::string program = ScriptApplicationProgram(applicationName);
    if (program.empty()) {
        return false;
    }
    // A copy that is still starting (it does not answer yet) is waited for: a second one would
    // race it for the single instance and might take its place.
    return LaunchServices::isApplicationProgramRunning(applicationName) ||
           LaunchServices::launchProgram(program);
}
