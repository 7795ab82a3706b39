#include "AppleScript/ScriptLauncher.h"

#include "Carbon/LaunchServices.h"

std::string ScriptApplicationProgram(const std::string& applicationName) {
    return LaunchServices::applicationProgram(applicationName);
}

bool ScriptLaunchApplication(const std::string& applicationName) {
    return LaunchServices::launchApplication(applicationName);
}
