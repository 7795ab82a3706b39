#include "RingBufferDiskFile.h"

#include "Foundation/Folders.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

std::unique_ptr<RingBufferDiskFile> RingBufferDiskFile::create(const std::string& path,
                                                               int* error) {
    // Replace whatever is there, then create exclusively so that a link planted in between is
    // never followed.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
        if (error != nullptr)
            *error = errno;
        return nullptr;
    }
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (error != nullptr)
            *error = errno;
        return nullptr;
    }
    return std::unique_ptr<RingBufferDiskFile>(new RingBufferDiskFile(fd, path, std::string()));
}

std::unique_ptr<RingBufferDiskFile> RingBufferDiskFile::createPrivate(int* error) {
    std::string pattern = Foundation::Folders::temporaryFolder() + "/sonarel-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) { // mkdtemp makes the folder with mode 0700
        if (error != nullptr)
            *error = errno;
        return nullptr;
    }
    auto file = create(pattern + "/" + kFileName, error);
    if (!file) {
        ::rmdir(pattern.c_str());
        return nullptr;
    }
    file->privateFolder_ = pattern;
    ::flock(file->fd_, LOCK_EX | LOCK_NB);
    return file;
}

int RingBufferDiskFile::removeOrphans() {
    const std::string folder = Foundation::Folders::temporaryFolder();
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr)
        return 0;
    constexpr std::string_view kPrefix = "sonarel-";
    int removed = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name.size() != kPrefix.size() + 6 || name.substr(0, kPrefix.size()) != kPrefix)
            continue;
        const std::string path = folder + "/" + std::string(name);
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
            continue;
        const std::string file = path + "/" + kFileName;
        const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue;
        // A lock that is free has no holder left: the process that made the folder has ended.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::unlink(file.c_str()) == 0 &&
            ::rmdir(path.c_str()) == 0)
            ++removed;
        ::close(fd);
    }
    ::closedir(dir);
    return removed;
}

RingBufferDiskFile::RingBufferDiskFile(int fd, std::string path, std::string privateFolder)
    : fd_(fd), path_(std::move(path)), privateFolder_(std::move(privateFolder)) {}

RingBufferDiskFile::~RingBufferDiskFile() {
    ::close(fd_);
}

namespace {

// Repeats a positioned transfer until all size bytes went: 0, errno, or EIO when the file
// ends or takes nothing.
template <class Byte, class Transfer>
int transferAll(Transfer transfer, Byte* p, std::size_t size, std::uint64_t offset) {
    while (size > 0) {
        const ssize_t n = transfer(p, size, off_t(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        if (n == 0)
            return EIO;
        p += n;
        size -= std::size_t(n);
        offset += std::uint64_t(n);
    }
    return 0;
}

} // namespace

int RingBufferDiskFile::writeAt(std::uint64_t offset, const void* data, std::size_t size) {
    return transferAll(
        [this](const char* p, std::size_t n, off_t at) { return ::pwrite(fd_, p, n, at); },
        static_cast<const char*>(data), size, offset);
}

int RingBufferDiskFile::readAt(std::uint64_t offset, void* data, std::size_t size) {
    return transferAll([this](char* p, std::size_t n, off_t at) { return ::pread(fd_, p, n, at); },
                       static_cast<char*>(data), size, offset);
}

std::uint64_t RingBufferDiskFile::end() {
    struct stat st {};
    if (::fstat(fd_, &st) != 0)
        return 0;
    return std::uint64_t(st.st_size);
}

int RingBufferDiskFile::remove() {
    if (::unlink(path_.c_str()) != 0)
        return errno;
    if (!privateFolder_.empty() && ::rmdir(privateFolder_.c_str()) != 0)
        return errno;
    return 0;
}
