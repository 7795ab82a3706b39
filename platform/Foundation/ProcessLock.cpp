#include "Foundation/ProcessLock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Foundation {

namespace {

int openLockFile(const std::string& path, int flags) {
    int fd;
    do {
        fd = ::open(path.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, 0600);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

bool isOwnRegularFile(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::getuid();
}

} // namespace

std::unique_ptr<ProcessLock> ProcessLock::tryLock(const std::string& path, int* error) {
    const int fd = openLockFile(path, O_RDWR | O_CREAT);
    if (fd < 0 || !isOwnRegularFile(fd)) {
        if (error != nullptr) {
            *error = fd < 0 ? errno : EPERM;
        }
        if (fd >= 0) {
            ::close(fd);
        }
        return nullptr;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (error != nullptr) {
            *error = errno;
        }
        ::close(fd);
        return nullptr;
    }
    return std::unique_ptr<ProcessLock>(new ProcessLock(fd, path));
}

bool ProcessLock::isHeld(const std::string& path) {
    const int fd = openLockFile(path, O_RDONLY);
    if (fd < 0) {
        return false;
    }
    const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd); // a shared lock taken here goes with the descriptor
    return held;
}

std::optional<std::string> ProcessLock::readText(const std::string& path, std::size_t maxBytes) {
    const int fd = openLockFile(path, O_RDONLY);
    if (fd < 0) {
        return std::nullopt;
    }
    std::string text(maxBytes, '\0');
    const ssize_t got = isOwnRegularFile(fd) ? ::pread(fd, text.data(), maxBytes, 0) : -1;
    ::close(fd);
    if (got <= 0) {
        return std::nullopt;
    }
    text.resize(std::size_t(got));
    return text;
}

ProcessLock::~ProcessLock() {
    ::close(fd_);
}

bool ProcessLock::writeText(std::string_view text) {
    if (::ftruncate(fd_, 0) != 0) {
        return false;
    }
    return ::pwrite(fd_, text.data(), text.size(), 0) == ssize_t(text.size());
}

bool makePrivateFolder(const std::string& path) {
    if (path.empty() || path[0] != '/') {
        return false;
    }
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        if (errno != ENOENT) {
            return false;
        }
        const auto slash = path.find_last_of('/');
        const std::string parent = slash == 0 ? std::string("/") : path.substr(0, slash);
        struct stat up {};
        if (::stat(parent.c_str(), &up) != 0 && !makePrivateFolder(parent)) {
            return false;
        }
        if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
            return false;
        }
        if (::lstat(path.c_str(), &st) != 0) {
            return false;
        }
    }
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) {
        return false;
    }
    return (st.st_mode & 077) == 0 || ::chmod(path.c_str(), 0700) == 0;
}

} // namespace Foundation
