#include "AppleScript/ScriptSocketPath.h"

#include "Foundation/Folders.h"
#include "Foundation/ProcessLock.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value && value[0] == '/' ? std::string(value) : std::string();
}

bool refuse(std::string* problem, std::string text) {
    if (problem) {
        *problem = std::move(text);
    }
    return false;
}

bool safeFolder(const std::string& path, bool create, std::string* problem) {
    if (create && ::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        return refuse(problem, "Can't make " + path + ": " + std::strerror(errno));
    }
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        return refuse(problem, path + ": " + std::strerror(errno));
    }
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) {
        return refuse(problem, path + " is not a folder of this user.");
    }
    if ((st.st_mode & 077) != 0) {
        // Our own folder opened up by someone: close it again before trusting it.
        if (!create || ::chmod(path.c_str(), 0700) != 0) {
            return refuse(problem, path + " is open to other users.");
        }
    }
    return true;
}

std::string safeName(const std::string& name) {
    std::string out;
    for (char c : name) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                     c == ' ' || c == '-' || c == '_' || c == '.';
        out += plain ? c : '_';
    }
    if (out.empty() || out[0] == '.') {
        out.insert(out.begin(), '_');
    }
    return out;
}

} // namespace

std::optional<std::string> ScriptSocketFolder(bool create, std::string* problem) {
    std::string runtime = environment("XDG_RUNTIME_DIR");
    std::string folder;
    if (!runtime.empty()) {
        folder = runtime + "/sonarel";
    } else {
        std::string temporary = environment("TMPDIR");
        folder = (temporary.empty() ? std::string("/tmp") : temporary) + "/sonarel-" +
                 std::to_string(::geteuid());
    }
    if (!safeFolder(folder, create, problem)) {
        return std::nullopt;
    }
    return folder;
}

std::optional<std::string> ScriptSocketPath(const std::string& applicationName, bool create,
                                            std::string* problem) {
    std::optional<std::string> folder = ScriptSocketFolder(create, problem);
    if (!folder) {
        return std::nullopt;
    }
    std::string path = *folder + "/" + safeName(applicationName) + ".sock";
    if (path.size() >= sizeof(sockaddr_un{}.sun_path)) {
        refuse(problem, "The socket path " + path + " is too long.");
        return std::nullopt;
    }
    return path;
}

namespace {

std::string scriptLockFolder() {
    return Foundation::Folders::cachesFolder() + "/sonarel-scripting";
}

// Built by appending: GCC 12 at -O3 takes `"/" + std::string` for an overlapping copy
// (-Wrestrict) and a release build with warnings as errors stops there.
std::string scriptLockName(const std::string& applicationName) {
    std::string name(1, '/');
    name += safeName(applicationName);
    name += ".lock";
    return name;
}

} // namespace

std::string ScriptSocketLockPath(const std::string& applicationName) {
    const std::string folder = scriptLockFolder();
    if (!Foundation::makePrivateFolder(folder)) {
        return std::string();
    }
    return folder + scriptLockName(applicationName);
}

std::optional<std::string> PublishedScriptSocketPath(const std::string& applicationName) {
    const std::string folder = scriptLockFolder();
    if (!safeFolder(folder, false, nullptr)) {
        return std::nullopt;
    }
    const std::string lock = folder + scriptLockName(applicationName);
    if (!Foundation::ProcessLock::isHeld(lock)) {
        return std::nullopt; // a lock that is free names the socket of a server that ended
    }
    constexpr std::size_t kMaxPath = sizeof(sockaddr_un{}.sun_path) - 1;
    std::optional<std::string> path = Foundation::ProcessLock::readText(lock, kMaxPath);
    if (!path || path->empty() || (*path)[0] != '/') {
        return std::nullopt;
    }
    return path;
}
