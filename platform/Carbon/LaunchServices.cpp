#include "Carbon/LaunchServices.h"

#include "Carbon/ActiveWindowX11.h"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <strings.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace LaunchServices {
namespace {

// How an identifier of the recorder's world finds its desktop application: by the default
// application of a content type. Table order decides which identifier an application reports
// when several resolve to it.
struct Mapping {
    const char* bundleIdentifier;
    OSType creator; // 0: none
    const char* contentType;
};

constexpr Mapping kMappings[] = {
    {kFinderBundleIdentifier, 0, "inode/directory"},
    {"com.apple.QuickTime Player", FourCharCodeOf("TVOD"), "audio/x-aiff"},
    {"com.apple.quicktimeplayer", FourCharCodeOf("TVOD"), "audio/x-aiff"},
    {"com.apple.iTunes", 0, "audio/mpeg"},
};

template <typename T> struct GObjectDeleter {
    void operator()(T* object) const {
        if (object) {
            g_object_unref(object);
        }
    }
};
template <typename T> using GPtr = std::unique_ptr<T, GObjectDeleter<T>>;

struct GCharDeleter {
    void operator()(char* text) const { g_free(text); }
};
using GString_ = std::unique_ptr<char, GCharDeleter>;

std::optional<std::string> desktopPathOf(GAppInfo* info) {
    if (!info || !G_IS_DESKTOP_APP_INFO(info)) {
        return std::nullopt;
    }
    const char* file = g_desktop_app_info_get_filename(G_DESKTOP_APP_INFO(info));
    return file ? std::optional<std::string>(file) : std::nullopt;
}

std::optional<std::string> defaultForContentType(const char* contentType) {
    GPtr<GAppInfo> info(g_app_info_get_default_for_type(contentType, FALSE));
    return desktopPathOf(info.get());
}

GPtr<GAppInfo> appInfoAt(const std::string& applicationPath) {
    return GPtr<GAppInfo>(
        G_APP_INFO(g_desktop_app_info_new_from_filename(applicationPath.c_str())));
}

std::string desktopIdOf(const std::string& applicationPath) {
    auto slash = applicationPath.find_last_of('/');
    std::string id =
        slash == std::string::npos ? applicationPath : applicationPath.substr(slash + 1);
    const std::string suffix = ".desktop";
    if (id.size() > suffix.size() &&
        id.compare(id.size() - suffix.size(), suffix.size(), suffix) == 0) {
        id.resize(id.size() - suffix.size());
    }
    return id;
}

bool equalsIgnoringCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && strcasecmp(a.c_str(), b.c_str()) == 0;
}

std::optional<std::string> realPath(const std::string& path) {
    char buffer[PATH_MAX];
    if (!realpath(path.c_str(), buffer)) {
        return std::nullopt;
    }
    return std::string(buffer);
}

// The program a desktop application runs, as an absolute real path.
std::optional<std::string> programOf(GAppInfo* info) {
    const char* executable = g_app_info_get_executable(info);
    if (!executable || !*executable) {
        return std::nullopt;
    }
    GString_ found(g_find_program_in_path(executable));
    return found ? realPath(found.get()) : std::nullopt;
}

// Every process id of /proc, in ascending order.
std::vector<pid_t> processIdentifiers() {
    std::vector<pid_t> pids;
    if (DIR* proc = opendir("/proc")) {
        while (dirent* entry = readdir(proc)) {
            char* end = nullptr;
            long pid = std::strtol(entry->d_name, &end, 10);
            if (pid > 0 && end && *end == '\0') {
                pids.push_back(pid_t(pid));
            }
        }
        closedir(proc);
    }
    std::sort(pids.begin(), pids.end());
    return pids;
}

// The program name of an application of this installation; empty when the name holds
// anything that could make it a path.
std::string programNameFor(const std::string& applicationName) {
    std::string name;
    for (unsigned char c : applicationName) {
        if (std::isalnum(c)) {
            name += char(std::tolower(c));
        } else if (c == ' ' || c == '-' || c == '_') {
            name += '-';
        } else {
            return {};
        }
    }
    const std::string prefix = "sonarel-";
    if (name.empty() || name.rfind(prefix, 0) == 0) {
        return name;
    }
    return prefix + name;
}

std::string ownFolder() {
    std::optional<std::string> exe = realPath("/proc/self/exe");
    std::size_t slash = exe ? exe->rfind('/') : std::string::npos;
    return slash == std::string::npos ? std::string() : exe->substr(0, slash);
}

bool isExecutableFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

// The HOME a process of this user runs with: a program started for another home (a sandbox,
// a test) is not this desktop's application.
std::string homeOf(pid_t pid) {
    std::ifstream environ("/proc/" + std::to_string(pid) + "/environ", std::ios::binary);
    std::string entry;
    while (std::getline(environ, entry, '\0')) {
        if (entry.rfind("HOME=", 0) == 0) {
            return entry.substr(5);
        }
    }
    return {};
}

struct Registered {
    std::string name;
    std::string path;
};
std::mutex gRegisteredMutex;
std::vector<Registered> gRegistered;

} // namespace

std::optional<std::string> applicationForBundleIdentifier(const std::string& bundleIdentifier) {
    if (bundleIdentifier.empty()) {
        return std::nullopt;
    }
    for (const Mapping& mapping : kMappings) {
        if (equalsIgnoringCase(bundleIdentifier, mapping.bundleIdentifier)) {
            return defaultForContentType(mapping.contentType);
        }
    }
    if (bundleIdentifier.find('/') != std::string::npos) {
        return std::nullopt; // a desktop id never holds a slash
    }
    GPtr<GDesktopAppInfo> info(g_desktop_app_info_new((bundleIdentifier + ".desktop").c_str()));
    return desktopPathOf(G_APP_INFO(info.get()));
}

std::optional<std::string> applicationForCreator(OSType creator) {
    for (const Mapping& mapping : kMappings) {
        if (creator != 0 && mapping.creator == creator) {
            return defaultForContentType(mapping.contentType);
        }
    }
    return std::nullopt;
}

std::optional<std::string> bundleIdentifierOfApplication(const std::string& applicationPath) {
    GPtr<GAppInfo> info = appInfoAt(applicationPath);
    if (!info) {
        return std::nullopt;
    }
    for (const Mapping& mapping : kMappings) {
        std::optional<std::string> mapped = defaultForContentType(mapping.contentType);
        if (mapped && *mapped == applicationPath) {
            return std::string(mapping.bundleIdentifier);
        }
    }
    return desktopIdOf(applicationPath);
}

OSType signatureOfApplication(const std::string& applicationPath) {
    for (const Mapping& mapping : kMappings) {
        if (mapping.creator == 0) {
            continue;
        }
        std::optional<std::string> mapped = defaultForContentType(mapping.contentType);
        if (mapped && *mapped == applicationPath) {
            return mapping.creator;
        }
    }
    return 0;
}

std::string fileURLFromPath(const std::string& path) {
    GString_ uri(g_filename_to_uri(path.c_str(), nullptr, nullptr));
    return uri ? std::string(uri.get()) : std::string();
}

std::optional<std::string> pathFromFileURL(const std::string& url) {
    GString_ path(g_filename_from_uri(url.c_str(), nullptr, nullptr));
    return path ? std::optional<std::string>(path.get()) : std::nullopt;
}

bool isParsableURL(const std::string& text) {
    GString_ scheme(g_uri_parse_scheme(text.c_str()));
    return scheme != nullptr;
}

std::optional<std::string> defaultApplicationForURL(const std::string& url) {
    GString_ scheme(g_uri_parse_scheme(url.c_str()));
    if (!scheme) {
        return std::nullopt;
    }
    if (std::string(scheme.get()) != "file") {
        GPtr<GAppInfo> info(g_app_info_get_default_for_uri_scheme(scheme.get()));
        return desktopPathOf(info.get());
    }
    GPtr<GFile> file(g_file_new_for_uri(url.c_str()));
    GPtr<GFileInfo> fileInfo(g_file_query_info(file.get(), G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE,
                                               G_FILE_QUERY_INFO_NONE, nullptr, nullptr));
    if (!fileInfo) {
        return std::nullopt;
    }
    const char* contentType = g_file_info_get_content_type(fileInfo.get());
    return contentType ? defaultForContentType(contentType) : std::nullopt;
}

std::optional<std::string> openURLs(const std::vector<std::string>& urls,
                                    const std::string& applicationPath) {
    if (urls.empty()) {
        return std::nullopt;
    }
    if (applicationPath.empty()) {
        std::optional<std::string> handler = defaultApplicationForURL(urls.front());
        for (const std::string& url : urls) {
            if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, nullptr)) {
                return std::nullopt;
            }
        }
        return handler ? handler : std::optional<std::string>(std::string());
    }
    GPtr<GAppInfo> info = appInfoAt(applicationPath);
    if (!info) {
        return std::nullopt;
    }
    GList* list = nullptr;
    for (const std::string& url : urls) {
        list = g_list_append(list, const_cast<char*>(url.c_str()));
    }
    GError* error = nullptr;
    gboolean launched = g_app_info_launch_uris(info.get(), list, nullptr, &error);
    g_list_free(list);
    if (error) {
        g_error_free(error);
    }
    return launched ? std::optional<std::string>(applicationPath) : std::nullopt;
}

std::optional<std::string> applicationProgram(const std::string& applicationName) {
    std::string program = programNameFor(applicationName);
    std::string folder = ownFolder();
    if (program.empty() || folder.empty()) {
        return std::nullopt;
    }
    std::string path = folder + "/" + program;
    return isExecutableFile(path) ? std::optional<std::string>(path) : std::nullopt;
}

bool launchProgram(const std::string& program, const std::vector<std::string>& arguments) {
    std::vector<std::string> words{program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    // Two forks: the program is nobody's child here, so it never waits as a zombie on this
    // process and keeps running when this process ends.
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
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool launchApplication(const std::string& nameOrIdentifier) {
    if (std::optional<std::string> program = applicationProgram(nameOrIdentifier)) {
        return launchProgram(*program);
    }
    std::optional<std::string> desktop = applicationForBundleIdentifier(nameOrIdentifier);
    if (!desktop) {
        return false;
    }
    GPtr<GAppInfo> info = appInfoAt(*desktop);
    return info && g_app_info_launch(info.get(), nullptr, nullptr, nullptr);
}

bool isApplicationProgramRunning(const std::string& applicationName) {
    // A copy of the program started from another folder is the same application: a second one
    // started beside it would race it for the one instance of the home.
    const std::string name = programNameFor(applicationName);
    if (name.empty()) {
        return false;
    }
    std::optional<std::string> program = applicationProgram(applicationName);
    std::optional<std::string> real = program ? realPath(*program) : std::nullopt;
    const char* home = std::getenv("HOME");
    for (pid_t pid : processIdentifiers()) {
        std::string proc = "/proc/" + std::to_string(pid);
        struct stat st {};
        if (::stat(proc.c_str(), &st) != 0 || st.st_uid != getuid()) {
            continue;
        }
        std::optional<std::string> exe = realPath(proc + "/exe");
        if (exe && (exe == real || exe->substr(exe->rfind('/') + 1) == name) &&
            homeOf(pid) == std::string(home ? home : "")) {
            return true;
        }
    }
    return false;
}

std::vector<RunningApplication> runningApplications() {
    // Programs of the installed desktop applications, by real path.
    std::map<std::string, std::pair<std::string, std::string>> byProgram;
    GList* all = g_app_info_get_all();
    for (GList* item = all; item; item = item->next) {
        GAppInfo* info = G_APP_INFO(item->data);
        std::optional<std::string> program = programOf(info);
        std::optional<std::string> path = desktopPathOf(info);
        if (program && path && !byProgram.count(*program)) {
            const char* name = g_app_info_get_name(info);
            byProgram.emplace(*program, std::make_pair(std::string(name ? name : ""), *path));
        }
    }
    g_list_free_full(all, g_object_unref);

    std::vector<RunningApplication> running;
    for (pid_t pid : processIdentifiers()) {
        std::optional<std::string> exe = realPath("/proc/" + std::to_string(pid) + "/exe");
        auto it = exe ? byProgram.find(*exe) : byProgram.end();
        if (it != byProgram.end()) {
            running.push_back({it->second.first, it->second.second, pid});
        }
    }
    std::lock_guard lock(gRegisteredMutex);
    for (const Registered& app : gRegistered) {
        running.push_back({app.name, app.path, getpid()});
    }
    return running;
}

namespace {
void eraseRegisteredLocked(const std::string& name) {
    gRegistered.erase(std::remove_if(gRegistered.begin(), gRegistered.end(),
                                     [&](const Registered& app) { return app.name == name; }),
                      gRegistered.end());
}
} // namespace

void registerRunningApplication(const std::string& name, const std::string& applicationPath) {
    std::lock_guard lock(gRegisteredMutex);
    eraseRegisteredLocked(name);
    gRegistered.push_back({name, applicationPath});
}

void unregisterRunningApplication(const std::string& name) {
    std::lock_guard lock(gRegisteredMutex);
    eraseRegisteredLocked(name);
}

int requestQuit(pid_t processIdentifier) {
    if (processIdentifier <= 0 || processIdentifier == getpid()) {
        return EPERM;
    }
    struct stat st;
    std::string proc = "/proc/" + std::to_string(processIdentifier);
    if (stat(proc.c_str(), &st) != 0) {
        return ESRCH;
    }
    if (st.st_uid != getuid()) {
        return EPERM;
    }
    return kill(processIdentifier, SIGTERM) == 0 ? 0 : errno;
}

std::string frontmostApplicationName() {
    std::optional<ActiveWindow> active = activeWindow();
    if (!active) {
        return std::string();
    }
    // The desktop application whose program owns the window, else the window's own class.
    // Applications registered in this process are stand-ins and own no window.
    if (active->processIdentifier > 0 && active->processIdentifier != getpid()) {
        for (const RunningApplication& app : runningApplications()) {
            if (app.processIdentifier == active->processIdentifier && !app.name.empty()) {
                return app.name;
            }
        }
    }
    return active->windowClass;
}

} // namespace LaunchServices
