#include "SRRunFolder.h"

#include "Foundation/FileManager.h"

#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace FM = Foundation::FileManager;

namespace {

constexpr std::string_view kPrefix = "Recording-";
constexpr const char* kLockName = ".owner";

bool isRunFolderName(std::string_view name) {
    return name.size() == kPrefix.size() + 6 && name.substr(0, kPrefix.size()) == kPrefix;
}

std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            const std::string_view name = entry->d_name;
            if (name != "." && name != "..") {
                names.emplace_back(name);
            }
        }
        ::closedir(dir);
    }
    return names;
}

} // namespace

SRRunFolder::SRRunFolder(std::string path, std::unique_ptr<Foundation::ProcessLock> lock)
    : path_(std::move(path)), lock_(std::move(lock)) {}

SRRunFolder::~SRRunFolder() = default;

std::unique_ptr<SRRunFolder> SRRunFolder::make(const std::string& parent) {
    // A folder that is missing is made closed to others; one the user chose stays as it is.
    if (!FM::isDirectory(parent) && !Foundation::makePrivateFolder(parent)) {
        return nullptr;
    }
    // Made and locked under a name nobody looks for, then given its name in one step, so no
    // other process ever sees it without its lock.
    std::string pattern = parent + "/.new-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) { // mode 0700
        return nullptr;
    }
    auto lock = Foundation::ProcessLock::tryLock(pattern + "/" + kLockName);
    const std::string path =
        parent + "/" + std::string(kPrefix) + pattern.substr(pattern.size() - 6);
    if (!lock ||
        ::renameat2(AT_FDCWD, pattern.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) != 0) {
        ::unlink((pattern + "/" + kLockName).c_str());
        ::rmdir(pattern.c_str());
        return nullptr;
    }
    return std::unique_ptr<SRRunFolder>(new SRRunFolder(path, std::move(lock)));
}

std::vector<std::unique_ptr<SRRunFolder>> SRRunFolder::takeLeft(const std::string& parent) {
    std::vector<std::unique_ptr<SRRunFolder>> left;
    for (const std::string& name : namesIn(parent)) {
        if (!isRunFolderName(name)) {
            continue;
        }
        const std::string path = parent + "/" + name;
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) {
            continue;
        }
        // Taken while its process lives (or by another copy that takes it over now).
        const std::string lockPath = path + "/" + kLockName;
        if (!FM::fileExists(lockPath, false)) {
            continue;
        }
        if (auto lock = Foundation::ProcessLock::tryLock(lockPath)) {
            left.push_back(std::unique_ptr<SRRunFolder>(new SRRunFolder(path, std::move(lock))));
        }
    }
    return left;
}

std::vector<std::string> SRRunFolder::contents() const {
    std::vector<std::string> paths;
    for (const std::string& name : namesIn(path_)) {
        if (name != kLockName) {
            paths.push_back(path_ + "/" + name);
        }
    }
    return paths;
}

void SRRunFolder::clear(const std::set<std::string>& keep) {
    for (const std::string& path : contents()) {
        if (!keep.count(path)) {
            FM::removeItem(path);
        }
    }
}

void SRRunFolder::remove() {
    clear({});
    ::unlink((path_ + "/" + kLockName).c_str());
    ::rmdir(path_.c_str());
    lock_.reset();
}
