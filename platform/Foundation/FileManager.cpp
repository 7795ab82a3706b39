#include "Foundation/FileManager.h"

#include "Foundation/Folders.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace Foundation::FileManager {

namespace {

bool failErrno(Error* error, Error::Code code, const std::string& what, const std::string& path,
               int err) {
    if (err == ENOENT) {
        code = Error::FileNotFound;
    } else if (err == EEXIST) {
        code = Error::FileExists;
    } else if (err == ENOTSUP) {
        code = Error::NotSupported;
    }
    return fail(error, code, what + " \"" + path + "\": " + std::strerror(err), err);
}

Date dateOf(std::int64_t sec, std::uint32_t nsec) {
    return Date::fromUnixTime(double(sec) + double(nsec) * 1e-9);
}

FileType typeOf(mode_t mode) {
    if (S_ISREG(mode)) {
        return FileType::Regular;
    }
    if (S_ISDIR(mode)) {
        return FileType::Directory;
    }
    if (S_ISLNK(mode)) {
        return FileType::SymbolicLink;
    }
    return FileType::Other;
}

void putBigEndian(std::uint8_t* at, std::uint32_t value) {
    at[0] = std::uint8_t(value >> 24);
    at[1] = std::uint8_t(value >> 16);
    at[2] = std::uint8_t(value >> 8);
    at[3] = std::uint8_t(value);
}

std::uint32_t getBigEndian(const std::uint8_t* at) {
    return std::uint32_t(at[0]) << 24 | std::uint32_t(at[1]) << 16 | std::uint32_t(at[2]) << 8 |
           std::uint32_t(at[3]);
}

// Reads the Finder-info record; false with *present false when the file has none.
bool readFinderInfo(const std::string& path, std::array<std::uint8_t, 32>& info, bool& present,
                    Error* error) {
    info.fill(0);
    present = false;
    ssize_t n = ::getxattr(path.c_str(), kFinderInfoAttribute, info.data(), info.size());
    if (n >= 0) {
        present = true;
        return true;
    }
    if (errno == ENODATA) {
        return true;
    }
    if (errno == ERANGE) {
        // An oversized record: keep its first 32 bytes.
        std::vector<std::uint8_t> big(65536);
        n = ::getxattr(path.c_str(), kFinderInfoAttribute, big.data(), big.size());
        if (n >= 0) {
            std::memcpy(info.data(), big.data(), std::min<std::size_t>(32, std::size_t(n)));
            present = true;
            return true;
        }
    }
    return failErrno(error, Error::FileReadFailed, "Cannot read the Finder info of", path, errno);
}

} // namespace

std::string expandTilde(const std::string& path) {
    if (path.empty() || path[0] != '~') {
        return path;
    }
    std::size_t slash = path.find('/');
    std::string user = path.substr(1, slash == std::string::npos ? std::string::npos : slash - 1);
    std::string rest = slash == std::string::npos ? std::string() : path.substr(slash);
    std::string home;
    if (user.empty()) {
        home = Folders::homeFolder();
    } else {
        passwd entry{};
        passwd* found = nullptr;
        std::vector<char> buffer(16384);
        if (getpwnam_r(user.c_str(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found) {
            return path;
        }
        home = found->pw_dir;
    }
    if (home.size() > 1 && home.back() == '/') {
        home.pop_back();
    }
    return home + rest;
}

bool fileExists(const std::string& path, bool followLinks) {
    struct stat st {};
    return (followLinks ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) == 0;
}

bool isDirectory(const std::string& path, bool followLinks) {
    struct stat st {};
    int rc = followLinks ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st);
    return rc == 0 && S_ISDIR(st.st_mode);
}

bool createDirectory(const std::string& path, bool withIntermediates, Error* error) {
    if (path.empty()) {
        return fail(error, Error::InvalidArgument, "Cannot create a folder without a path");
    }
    if (isDirectory(path)) {
        return true;
    }
    std::error_code ec;
    if (withIntermediates) {
        fs::create_directories(path, ec);
    } else {
        fs::create_directory(path, ec);
    }
    if (ec || !isDirectory(path)) {
        return failErrno(error, Error::FileWriteFailed, "Cannot create the folder", path,
                         ec ? ec.value() : ENOTDIR);
    }
    return true;
}

bool removeItem(const std::string& path, Error* error) {
    if (!fileExists(path, false)) {
        return failErrno(error, Error::FileNotFound, "Cannot remove", path, ENOENT);
    }
    std::error_code ec;
    fs::remove_all(path, ec);
    if (ec) {
        return failErrno(error, Error::FileWriteFailed, "Cannot remove", path, ec.value());
    }
    return true;
}

namespace {

// Renames from to to unless something is at to already.
bool renameWithoutReplacing(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return true;
    }
    if (errno != EINVAL) {
        return false; // EINVAL: the file system knows no such flag; test, then rename
    }
    if (fileExists(to, false)) {
        errno = EEXIST;
        return false;
    }
    return ::rename(from.c_str(), to.c_str()) == 0;
}

// Makes an empty place for the copy of an item of the kind beside to, hidden and unique, and
// answers its path (empty with errno set when none can be made).
std::string makeDetour(const std::string& to, fs::file_type kind) {
    const auto slash = to.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : to.substr(0, slash + 1);
    std::string name = folder + "." + to.substr(folder.size()) + ".XXXXXX";
    if (kind == fs::file_type::directory) {
        return ::mkdtemp(name.data()) ? name : std::string();
    }
    const int fd = ::mkstemp(name.data());
    if (fd < 0) {
        return {};
    }
    ::close(fd);
    if (kind != fs::file_type::regular) {
        ::unlink(name.data()); // a link is made by the copy itself, under the unique name
    }
    return name;
}

} // namespace

// The copy is written under a hidden name beside to and takes its name only once it is whole,
// so a copy that fails (a full disk, a folder that refuses writes) never leaves a partial item
// at to; what it wrote is removed.
bool copyItem(const std::string& from, const std::string& to, Error* error) {
    if (!fileExists(from, false)) {
        return failErrno(error, Error::FileNotFound, "Cannot copy", from, ENOENT);
    }
    if (fileExists(to, false)) {
        return failErrno(error, Error::FileExists, "Cannot copy onto", to, EEXIST);
    }
    std::error_code ec;
    const fs::file_status source = fs::symlink_status(from, ec);
    const std::string detour = ec ? std::string() : makeDetour(to, source.type());
    if (detour.empty()) {
        return failErrno(error, Error::FileWriteFailed, "Cannot copy to", to,
                         ec ? ec.value() : errno);
    }
    fs::copy(from, detour,
             fs::copy_options::recursive | fs::copy_options::copy_symlinks |
                 fs::copy_options::overwrite_existing,
             ec);
    if (!ec && source.type() == fs::file_type::directory) {
        fs::permissions(detour, source.permissions(), ec);
    }
    if (!ec && !renameWithoutReplacing(detour, to)) {
        ec.assign(errno, std::generic_category());
    }
    if (ec) {
        std::error_code ignored;
        fs::remove_all(detour, ignored);
        return failErrno(error, Error::FileWriteFailed, "Cannot copy to", to, ec.value());
    }
    return true;
}

bool moveItem(const std::string& from, const std::string& to, Error* error) {
    if (!fileExists(from, false)) {
        return failErrno(error, Error::FileNotFound, "Cannot move", from, ENOENT);
    }
    if (fileExists(to, false)) {
        return failErrno(error, Error::FileExists, "Cannot move onto", to, EEXIST);
    }
    if (::rename(from.c_str(), to.c_str()) == 0) {
        return true;
    }
    if (errno != EXDEV) {
        return failErrno(error, Error::FileWriteFailed, "Cannot move to", to, errno);
    }
    if (!copyItem(from, to, error)) {
        return false;
    }
    return removeItem(from, error);
}

std::optional<std::vector<std::string>> contentsOfDirectory(const std::string& path, Error* error) {
    std::error_code ec;
    fs::directory_iterator it(path, ec);
    if (ec) {
        failErrno(error, Error::FileReadFailed, "Cannot list", path, ec.value());
        return std::nullopt;
    }
    std::vector<std::string> names;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) {
            failErrno(error, Error::FileReadFailed, "Cannot list", path, ec.value());
            return std::nullopt;
        }
        names.push_back(it->path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::optional<FileAttributes> attributesOfItem(const std::string& path, bool followLinks,
                                               Error* error) {
    struct statx sx {};
    int flags = followLinks ? 0 : AT_SYMLINK_NOFOLLOW;
    if (::statx(AT_FDCWD, path.c_str(), flags, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0) {
        failErrno(error, Error::FileReadFailed, "Cannot read the attributes of", path, errno);
        return std::nullopt;
    }
    FileAttributes a;
    a.type = typeOf(sx.stx_mode);
    a.size = sx.stx_size;
    a.modificationDate = dateOf(sx.stx_mtime.tv_sec, sx.stx_mtime.tv_nsec);
    a.creationDate = (sx.stx_mask & STATX_BTIME) ? dateOf(sx.stx_btime.tv_sec, sx.stx_btime.tv_nsec)
                                                 : a.modificationDate;
    a.permissions = sx.stx_mode & 07777;
    a.fileNumber = sx.stx_ino;
    a.deviceNumber = (std::uint64_t(sx.stx_dev_major) << 32) | sx.stx_dev_minor;
    return a;
}

bool setPermissions(const std::string& path, std::uint32_t permissions, Error* error) {
    if (::chmod(path.c_str(), mode_t(permissions & 07777)) != 0) {
        return failErrno(error, Error::FileWriteFailed, "Cannot set the permissions of", path,
                         errno);
    }
    return true;
}

std::optional<TypeAndCreator> typeAndCreator(const std::string& path, Error* error) {
    if (!fileExists(path, true)) {
        failErrno(error, Error::FileNotFound, "Cannot read the codes of", path, ENOENT);
        return std::nullopt;
    }
    std::array<std::uint8_t, 32> info{};
    bool present = false;
    if (!readFinderInfo(path, info, present, error)) {
        return std::nullopt;
    }
    return TypeAndCreator{getBigEndian(info.data()), getBigEndian(info.data() + 4)};
}

bool setTypeAndCreator(const std::string& path, TypeAndCreator codes, Error* error) {
    if (!fileExists(path, true)) {
        return failErrno(error, Error::FileNotFound, "Cannot set the codes of", path, ENOENT);
    }
    std::array<std::uint8_t, 32> info{};
    bool present = false;
    if (!readFinderInfo(path, info, present, error)) {
        return false;
    }
    putBigEndian(info.data(), codes.type);
    putBigEndian(info.data() + 4, codes.creator);
    if (::setxattr(path.c_str(), kFinderInfoAttribute, info.data(), info.size(), 0) != 0) {
        return failErrno(error, Error::FileWriteFailed, "Cannot set the codes of", path, errno);
    }
    return true;
}

std::optional<Bytes> extendedAttribute(const std::string& path, const std::string& name,
                                       std::size_t maxBytes) {
    Bytes value(maxBytes);
    const ssize_t n = ::lgetxattr(path.c_str(), name.c_str(), value.data(), value.size());
    if (n < 0)
        return std::nullopt;
    value.resize(std::size_t(n));
    return value;
}

bool setExtendedAttribute(const std::string& path, const std::string& name, const Bytes& value,
                          Error* error) {
    if (::lsetxattr(path.c_str(), name.c_str(), value.data(), value.size(), 0) != 0)
        return failErrno(error, Error::FileWriteFailed, "Cannot set an attribute of", path, errno);
    return true;
}

std::optional<std::uint64_t> freeSpace(const std::string& path, Error* error) {
    std::string expanded = expandTilde(path);
    struct statvfs st {};
    if (::statvfs(expanded.c_str(), &st) != 0) {
        failErrno(error, Error::FileReadFailed, "Cannot read the volume of", expanded, errno);
        return std::nullopt;
    }
    return std::uint64_t(st.f_bavail) * std::uint64_t(st.f_frsize);
}

namespace {

bool refuseSpecialFile(Error* error, const std::string& path) {
    return fail(error, Error::FileReadFailed, "\"" + path + "\" is not a regular file.");
}

bool refuseLargeFile(Error* error, const std::string& path) {
    return fail(error, Error::LimitExceeded, "The file \"" + path + "\" is too large");
}

} // namespace

bool isRegularFile(const std::string& path, Error* error) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return failErrno(error, Error::FileReadFailed, "Cannot read the attributes of", path,
                         errno);
    }
    return S_ISREG(info.st_mode) || refuseSpecialFile(error, path);
}

int openRegularFile(const std::string& path, std::size_t maxBytes, Error* error) {
    // Opening a FIFO for reading waits for a writer, and a device may never end: the open
    // does not wait, and only a regular file is kept.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        failErrno(error, Error::FileReadFailed, "Cannot open", path, errno);
        return -1;
    }
    struct stat info {};
    bool kept = false;
    if (::fstat(fd, &info) != 0) {
        failErrno(error, Error::FileReadFailed, "Cannot read the attributes of", path, errno);
    } else if (!S_ISREG(info.st_mode)) {
        refuseSpecialFile(error, path);
    } else if (std::uint64_t(info.st_size) > maxBytes) {
        refuseLargeFile(error, path);
    } else {
        kept = true;
    }
    if (!kept) {
        ::close(fd);
        return -1;
    }
    return fd;
}

std::optional<Bytes> readFile(const std::string& path, std::size_t maxBytes, Error* error) {
    const int fd = openRegularFile(path, maxBytes, error);
    if (fd < 0) {
        return std::nullopt;
    }
    Bytes contents;
    std::uint8_t chunk[65536];
    for (;;) {
        ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            int err = errno;
            ::close(fd);
            failErrno(error, Error::FileReadFailed, "Cannot read", path, err);
            return std::nullopt;
        }
        if (n == 0) {
            break;
        }
        // The file may have grown since it was opened.
        if (contents.size() + std::size_t(n) > maxBytes) {
            ::close(fd);
            refuseLargeFile(error, path);
            return std::nullopt;
        }
        contents.insert(contents.end(), chunk, chunk + n);
    }
    ::close(fd);
    return contents;
}

bool writeAll(int fd, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    std::size_t done = 0;
    while (done < size) {
        ssize_t n = ::write(fd, bytes + done, size - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            if (n == 0) {
                errno = EIO;
            }
            return false;
        }
        done += std::size_t(n);
    }
    return true;
}

namespace {

bool writeAtomically(const std::string& path, const Bytes& contents,
                     std::optional<TypeAndCreator> codes, Error* error) {
    std::string temp = path + ".XXXXXX";
    std::vector<char> name(temp.begin(), temp.end());
    name.push_back('\0');
    int fd = ::mkstemp(name.data());
    if (fd < 0) {
        return failErrno(error, Error::FileWriteFailed, "Cannot write", path, errno);
    }
    if (!writeAll(fd, contents.data(), contents.size())) {
        int err = errno ? errno : EIO;
        ::close(fd);
        ::unlink(name.data());
        return failErrno(error, Error::FileWriteFailed, "Cannot write", path, err);
    }
    // mkstemp makes the file 0600; give it what a new file would get.
    mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        int err = errno;
        ::unlink(name.data());
        return failErrno(error, Error::FileWriteFailed, "Cannot write", path, err);
    }
    if (codes) {
        setTypeAndCreator(name.data(), *codes);
    }
    if (::rename(name.data(), path.c_str()) != 0) {
        int err = errno;
        ::unlink(name.data());
        return failErrno(error, Error::FileWriteFailed, "Cannot write", path, err);
    }
    return true;
}

} // namespace

bool writeFileAtomically(const std::string& path, const Bytes& contents, Error* error) {
    return writeAtomically(path, contents, std::nullopt, error);
}

bool writeFileAtomically(const std::string& path, const Bytes& contents, TypeAndCreator codes,
                         Error* error) {
    return writeAtomically(path, contents, codes, error);
}

} // namespace Foundation::FileManager
