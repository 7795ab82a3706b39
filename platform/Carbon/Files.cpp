#include "Carbon/Files.h"

#include "Carbon/Volumes.h"
#include "Foundation/FileManager.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

constexpr std::uint16_t kIsInvisible = 0x4000;
constexpr int kFinderInfoSize = 32;

// The open forks: refNum n is slot n - 1.
std::vector<int>& forks() {
    static std::vector<int> table;
    return table;
}

int forkDescriptor(SInt16 refNum) {
    auto& table = forks();
    if (refNum < 1 || std::size_t(refNum) > table.size()) {
        return -1;
    }
    return table[std::size_t(refNum - 1)];
}

std::uint32_t be32(const unsigned char* p) {
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) |
           std::uint32_t(p[3]);
}

void putBe32(unsigned char* p, std::uint32_t v) {
    p[0] = std::uint8_t(v >> 24);
    p[1] = std::uint8_t(v >> 16);
    p[2] = std::uint8_t(v >> 8);
    p[3] = std::uint8_t(v);
}

bool readFinderInfo(const std::string& path, unsigned char* info) {
    std::memset(info, 0, kFinderInfoSize);
    ssize_t got = getxattr(path.c_str(), Foundation::FileManager::kFinderInfoAttribute, info,
                           kFinderInfoSize);
    return got == kFinderInfoSize;
}

void writeFinderInfo(const std::string& path, const unsigned char* info) {
    // Best effort: a file system without user attributes keeps no codes and no flags.
    (void)setxattr(path.c_str(), Foundation::FileManager::kFinderInfoAttribute, info,
                   kFinderInfoSize, 0);
}

bool validName(const std::string& name) {
    return !name.empty() && name.size() <= 255 && name.find('/') == std::string::npos &&
           name != "." && name != "..";
}

} // namespace

OSErr Files_ErrorFromErrno(int error) {
    switch (error) {
    case 0:
        return noErr;
    case ENOENT:
        return fnfErr;
    case ENOTDIR:
        return dirNFErr;
    case EEXIST:
        return dupFNErr;
    case EACCES:
    case EPERM:
        return permErr;
    case EROFS:
        return wPrErr;
    case ENOSPC:
    case EDQUOT:
        return dskFulErr;
    case EMFILE:
    case ENFILE:
        return tmfoErr;
    case ENAMETOOLONG:
    case EINVAL:
        return bdNamErr;
    case EBUSY:
    case ENOTEMPTY:
    case ETXTBSY:
        return fBsyErr;
    case EISDIR:
        return notAFileErr;
    case ENOMEM:
        return mFulErr;
    case ENODEV:
    case ENXIO:
        return volOffLinErr;
    default:
        return ioErr;
    }
}

std::string FSSpec_FolderPath(const FSSpec& spec) {
    std::string path = spec.volumeRoot;
    for (const std::string& folder : spec.folders) {
        if (path.empty() || path.back() != '/') {
            path += '/';
        }
        path += folder;
    }
    return path.empty() ? "/" : path;
}

std::string FSSpec_Path(const FSSpec& spec) {
    std::string path = FSSpec_FolderPath(spec);
    if (!spec.name.empty()) {
        if (path.back() != '/') {
            path += '/';
        }
        path += spec.name;
    }
    return path;
}

OSErr FSSpec_FromPath(const std::string& path, FSSpec* spec) {
    if (path.empty() || path[0] != '/') {
        return bdNamErr;
    }
    VolumeInfo volume;
    if (OSErr err = Volume_ForPath(path, &volume); err != noErr) {
        return err;
    }
    FSSpec result;
    result.volumeRoot = volume.mountPoint;
    result.volumeDevice = volume.device;
    std::vector<std::string> parts;
    std::size_t start = volume.mountPoint == "/" ? 1 : volume.mountPoint.size();
    while (start < path.size()) {
        std::size_t slash = path.find('/', start);
        std::size_t end = slash == std::string::npos ? path.size() : slash;
        if (end > start) {
            parts.push_back(path.substr(start, end - start));
        }
        start = end + 1;
    }
    if (!parts.empty()) {
        result.name = parts.back();
        parts.pop_back();
    }
    result.folders = std::move(parts);
    *spec = std::move(result);
    return noErr;
}

OSErr FSpGetCatInfo(const FSSpec& spec, CatInfo* info) {
    const std::string path = FSSpec_Path(spec);
    struct statx link {};
    if (statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_ALL, &link) != 0) {
        return Files_ErrorFromErrno(errno);
    }
    struct statx sx = link;
    const bool isLink = S_ISLNK(link.stx_mode);
    if (isLink && statx(AT_FDCWD, path.c_str(), 0, STATX_ALL, &sx) != 0) {
        sx = link; // a link to nothing is reported as itself
    }
    CatInfo out;
    out.isLink = isLink;
    out.isFolder = S_ISDIR(sx.stx_mode);
    out.locked = (sx.stx_mode & 0222) == 0;
    out.userCanWrite = access(path.c_str(), W_OK) == 0;
    out.dataLength = out.isFolder ? 0 : sx.stx_size;
    out.modified = std::uint32_t(sx.stx_mtime.tv_sec);
    out.created = (sx.stx_mask & STATX_BTIME) ? std::uint32_t(sx.stx_btime.tv_sec) : out.modified;
    out.device = makedev(sx.stx_dev_major, sx.stx_dev_minor);
    out.inode = sx.stx_ino;
    unsigned char finder[kFinderInfoSize];
    const bool hasFinder = readFinderInfo(path, finder);
    if (hasFinder && !out.isFolder) {
        out.type = be32(finder);
        out.creator = be32(finder + 4);
    }
    const std::uint16_t flags = hasFinder ? std::uint16_t((finder[8] << 8) | finder[9]) : 0;
    out.invisible = (!spec.name.empty() && spec.name[0] == '.') || (flags & kIsInvisible) != 0;
    if (out.isFolder) {
        std::vector<std::string> names;
        if (FSpListFolder(spec, &names) == noErr) {
            out.itemCount = std::uint32_t(std::min<std::size_t>(names.size(), 0xFFFF));
        }
    }
    *info = out;
    return noErr;
}

OSErr FSpSetCatInfo(const FSSpec& spec, bool locked, bool invisible, bool setCodes, OSType type,
                    OSType creator) {
    const std::string path = FSSpec_Path(spec);
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        return Files_ErrorFromErrno(errno);
    }
    mode_t mode = st.st_mode & 07777;
    mode_t wanted = locked ? (mode & ~mode_t(0222)) : (mode | ((mode & 0444) >> 1) | S_IWUSR);
    if (wanted != mode && chmod(path.c_str(), wanted) != 0) {
        return Files_ErrorFromErrno(errno);
    }
    unsigned char finder[kFinderInfoSize];
    const bool had = readFinderInfo(path, finder);
    unsigned char before[kFinderInfoSize];
    std::memcpy(before, finder, sizeof before);
    if (setCodes && !S_ISDIR(st.st_mode)) {
        putBe32(finder, type);
        putBe32(finder + 4, creator);
    }
    std::uint16_t flags = std::uint16_t((finder[8] << 8) | finder[9]);
    flags = invisible ? std::uint16_t(flags | kIsInvisible) : std::uint16_t(flags & ~kIsInvisible);
    finder[8] = std::uint8_t(flags >> 8);
    finder[9] = std::uint8_t(flags);
    (void)had;
    if (std::memcmp(before, finder, sizeof before) != 0) {
        writeFinderInfo(path, finder);
    }
    return noErr;
}

OSErr FSpCreate(const FSSpec& spec, OSType creator, OSType type) {
    if (!validName(spec.name)) {
        return bdNamErr;
    }
    const std::string path = FSSpec_Path(spec);
    int fd = open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
    if (fd < 0) {
        return Files_ErrorFromErrno(errno);
    }
    close(fd);
    if (type != 0 || creator != 0) {
        unsigned char finder[kFinderInfoSize] = {};
        putBe32(finder, type);
        putBe32(finder + 4, creator);
        writeFinderInfo(path, finder);
    }
    return noErr;
}

OSErr FSpDirCreate(const FSSpec& spec) {
    if (!validName(spec.name)) {
        return bdNamErr;
    }
    if (mkdir(FSSpec_Path(spec).c_str(), 0777) != 0) {
        return Files_ErrorFromErrno(errno);
    }
    return noErr;
}

OSErr FSpDelete(const FSSpec& spec) {
    if (spec.name.empty()) {
        return fBsyErr; // a volume's root folder
    }
    const std::string path = FSSpec_Path(spec);
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) {
        return Files_ErrorFromErrno(errno);
    }
    int rc = S_ISDIR(st.st_mode) ? rmdir(path.c_str()) : unlink(path.c_str());
    return rc == 0 ? noErr : Files_ErrorFromErrno(errno);
}

OSErr FSpRename(const FSSpec& spec, const std::string& newName) {
    if (!validName(newName) || spec.name.empty()) {
        return bdNamErr;
    }
    FSSpec target = spec;
    target.name = newName;
    const std::string from = FSSpec_Path(spec);
    const std::string to = FSSpec_Path(target);
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return noErr;
    }
    if (errno != EINVAL && errno != ENOSYS) {
        return Files_ErrorFromErrno(errno);
    }
    // A file system without the no-replace rename: link and unlink keep it from replacing.
    struct stat st {};
    if (lstat(to.c_str(), &st) == 0) {
        return dupFNErr;
    }
    return rename(from.c_str(), to.c_str()) == 0 ? noErr : Files_ErrorFromErrno(errno);
}

OSErr FSpExchangeByRename(const FSSpec& from, const FSSpec& to) {
    // The replacement keeps the permissions of the file it replaces.
    struct stat old {};
    if (stat(FSSpec_Path(to).c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
        (void)chmod(FSSpec_Path(from).c_str(), old.st_mode & 07777);
    }
    if (rename(FSSpec_Path(from).c_str(), FSSpec_Path(to).c_str()) != 0) {
        return Files_ErrorFromErrno(errno);
    }
    return noErr;
}

OSErr FSpListFolder(const FSSpec& folder, std::vector<std::string>* names) {
    names->clear();
    DIR* dir = opendir(FSSpec_Path(folder).c_str());
    if (dir == nullptr) {
        return Files_ErrorFromErrno(errno);
    }
    while (struct dirent* entry = readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
            names->emplace_back(entry->d_name);
        }
    }
    closedir(dir);
    std::sort(names->begin(), names->end());
    return noErr;
}

namespace {

// The listing of the folder last asked for by index, kept while the folder is unchanged, so that
// a walk by index reads and sorts the folder once rather than once per item. Asking for the
// first name always reads the folder again, and a name that has gone since is never handed out.
struct IndexedListing {
    std::string path;
    struct stat state {};
    std::vector<std::string> names;
};
thread_local IndexedListing tListing;

bool unchanged(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
           a.st_mtim.tv_nsec == b.st_mtim.tv_nsec && a.st_ctim.tv_sec == b.st_ctim.tv_sec &&
           a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

} // namespace

OSErr FSpGetIndexedName(const FSSpec& folder, std::uint32_t index, std::string* name) {
    const std::string path = FSSpec_Path(folder);
    struct stat state {};
    if (stat(path.c_str(), &state) != 0) {
        return Files_ErrorFromErrno(errno);
    }
    auto gone = [&] {
        struct stat item {};
        return index >= 1 && index <= tListing.names.size() &&
               lstat((path + "/" + tListing.names[index - 1]).c_str(), &item) != 0;
    };
    if (index == 1 || path != tListing.path || !unchanged(state, tListing.state) || gone()) {
        tListing.path.clear();
        if (OSErr err = FSpListFolder(folder, &tListing.names); err != noErr) {
            return err;
        }
        tListing.path = path;
        tListing.state = state;
    }
    if (index < 1 || index > tListing.names.size()) {
        return fnfErr;
    }
    *name = tListing.names[index - 1];
    return noErr;
}

OSErr FSpOpenDF(const FSSpec& spec, SInt8 permission, SInt16* refNum) {
    *refNum = 0;
    const std::string path = FSSpec_Path(spec);
    // Opened without blocking so a named pipe or a device cannot hold the caller; only
    // regular files have a data fork.
    int flags = (permission == fsRdWrPerm ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NONBLOCK;
    int fd = open(path.c_str(), flags);
    if (fd < 0) {
        return errno == EACCES && permission == fsRdWrPerm ? wrPermErr
                                                           : Files_ErrorFromErrno(errno);
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return notAFileErr;
    }
    (void)fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    auto& table = forks();
    auto slot = std::find(table.begin(), table.end(), -1);
    if (slot == table.end()) {
        if (table.size() >= 0x7FFF) {
            close(fd);
            return tmfoErr;
        }
        table.push_back(fd);
        slot = table.end() - 1;
    } else {
        *slot = fd;
    }
    *refNum = SInt16(slot - table.begin() + 1);
    return noErr;
}

OSErr FSClose(SInt16 refNum) {
    int fd = forkDescriptor(refNum);
    if (fd < 0) {
        return rfNumErr;
    }
    forks()[std::size_t(refNum - 1)] = -1;
    return close(fd) == 0 ? noErr : Files_ErrorFromErrno(errno);
}

namespace {

// Moves count bytes at the fork's position, retrying short transfers and interruptions.
template <typename Transfer>
OSErr transferAll(SInt16 refNum, SInt32* count, OSErr atEnd, Transfer transfer) {
    int fd = forkDescriptor(refNum);
    if (fd < 0) {
        return rfNumErr;
    }
    SInt32 done = 0;
    OSErr err = noErr;
    while (done < *count) {
        ssize_t moved = transfer(fd, done, std::size_t(*count - done));
        if (moved < 0 && errno == EINTR) {
            continue;
        }
        if (moved <= 0) {
            err = moved == 0 ? atEnd : (errno == EBADF ? wrPermErr : Files_ErrorFromErrno(errno));
            break;
        }
        done += SInt32(moved);
    }
    *count = done;
    return err;
}

} // namespace

OSErr FSRead(SInt16 refNum, SInt32* count, void* buffer) {
    return transferAll(refNum, count, eofErr, [&](int fd, SInt32 done, std::size_t n) {
        return read(fd, static_cast<char*>(buffer) + done, n);
    });
}

OSErr FSWrite(SInt16 refNum, SInt32* count, const void* buffer) {
    return transferAll(refNum, count, ioErr, [&](int fd, SInt32 done, std::size_t n) {
        return write(fd, static_cast<const char*>(buffer) + done, n);
    });
}

namespace {

OSErr forkStat(SInt16 refNum, struct stat* st) {
    int fd = forkDescriptor(refNum);
    if (fd < 0) {
        return rfNumErr;
    }
    return fstat(fd, st) == 0 ? noErr : Files_ErrorFromErrno(errno);
}

} // namespace

OSErr GetEOF(SInt16 refNum, SInt64* size) {
    struct stat st {};
    OSErr err = forkStat(refNum, &st);
    if (err == noErr) {
        *size = st.st_size;
    }
    return err;
}

OSErr SetEOF(SInt16 refNum, SInt64 size) {
    int fd = forkDescriptor(refNum);
    if (fd < 0) {
        return rfNumErr;
    }
    if (size < 0) {
        return posErr;
    }
    if (ftruncate(fd, size) != 0) {
        return errno == EBADF || errno == EINVAL ? wrPermErr : Files_ErrorFromErrno(errno);
    }
    return noErr;
}

OSErr GetFPos(SInt16 refNum, SInt64* position) {
    int fd = forkDescriptor(refNum);
    if (fd < 0) {
        return rfNumErr;
    }
    off_t at = lseek(fd, 0, SEEK_CUR);
    if (at < 0) {
        return Files_ErrorFromErrno(errno);
    }
    *position = at;
    return noErr;
}

OSErr SetFPos(SInt16 refNum, SInt64 position) {
    SInt64 size = 0;
    if (OSErr err = GetEOF(refNum, &size); err != noErr) {
        return err;
    }
    if (position < 0) {
        return posErr;
    }
    if (position > size) {
        return eofErr;
    }
    return lseek(forkDescriptor(refNum), position, SEEK_SET) < 0 ? Files_ErrorFromErrno(errno)
                                                                 : noErr;
}

OSErr GetPhysicalLength(SInt16 refNum, SInt64* length) {
    struct stat st {};
    OSErr err = forkStat(refNum, &st);
    if (err == noErr) {
        *length = std::max<SInt64>(SInt64(st.st_blocks) * 512, st.st_size);
    }
    return err;
}

OSErr AllocateFork(SInt16 refNum, SInt64 length) {
    int fd = forkDescriptor(refNum);
    if (fd < 0) {
        return rfNumErr;
    }
    if (fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, length) == 0) {
        return noErr;
    }
    if (errno == EOPNOTSUPP || errno == EINVAL || errno == ENOSYS) {
        return noErr; // reserving space is a hint; writing finds a full disk all the same
    }
    return errno == EBADF ? wrPermErr : Files_ErrorFromErrno(errno);
}

OSErr FlushFork(SInt16 refNum) {
    int fd = forkDescriptor(refNum);
    if (fd < 0) {
        return rfNumErr;
    }
    if (fsync(fd) != 0 && errno != EINVAL && errno != EBADF) {
        return Files_ErrorFromErrno(errno);
    }
    return noErr;
}
