#include "AppleScript/ScriptLauncher.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::string programNameFor(const std::string& applicationName) {
    std::string name;
    for (unsigned char c : applicationName) {
        if (std::isalnum(c)) {
            name += char(std::tolower(c));
        } else if (c == ' ' || c == '-' || c == '_') {
            name += '-';
        } else {
            return {}; // anything else could name a path, not a program
        }
    }
    return name;
}

std::string ownFolder() {
    char path[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) {
        return {};
    }
    std::string exe(path, std::size_t(n));
    std::size_t slash = exe.rfind('/');
    return slash == std::string::npos ? std::string() : exe.substr(0, slash);
}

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
    std::string program = programNameFor(applicationName);
    std::string folder = ownFolder();
    if (program.empty() || folder.empty()) {
        return {};
    }
    std::string path = folder + "/" + program;
    return isExecutableFile(path) ? path : std::string();
}

bool ScriptLaunchApplication(const std::string& applicationName) {
    std::string program = ScriptApplicationProgram(applicationName);
    if (program.empty()) {
        return false;
    }
    // Two forks: the application is nobody's child here, so it never waits as a zombie on
    // the script and keeps running when the script ends.
    pid_t child = ::fork();
    if (child < 0) {
        return false;
    }
    if (child == 0) {
        ::setsid();
        pid_t grandchild = ::fork();
        if (grandchild != 0) {
            ::_exit(grandchild > 0 ? 0 : 1);
        }
        int null = ::open("/dev/null", O_RDWR);
        if (null >= 0) {
            ::dup2(null, 0);
            ::dup2(null, 1);
            ::dup2(null, 2);
        }
        ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
