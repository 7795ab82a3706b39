#include "Carbon/FileReferences.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr UInt32 kRefMagic = FourCharCodeOf("fsrf");

// What the 80 opaque bytes hold.
struct RefBody {
    UInt32 magic;
    UInt32 index; // into the registry of paths
    UInt64 device;
    UInt64 inode;
};
static_assert(sizeof(RefBody) <= sizeof(FSRef));

struct VolumeEntry {
    dev_t device;
    std::string somePath; // a path on the volume, to ask for its sizes
};

// The last known path of every referenced object, by device and inode, and the numbers
// handed out for volumes.
struct Registry {
    std::mutex mutex;
    std::vector<std::string> paths;
    std::map<std::pair<UInt64, UInt64>, UInt32> byNode;
    std::vector<VolumeEntry> volumes;
};

Registry& registry() {
    static Registry r;
    return r;
}

OSErr statusOfErrno(int error) {
    return error == EXDEV ? diffVolErr : Files_ErrorFromErrno(error);
}

void storeRef(FSRef* ref, const std::string& path, const struct stat& st) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    auto key = std::make_pair(UInt64(st.st_dev), UInt64(st.st_ino));
    auto [it, added] = r.byNode.emplace(key, UInt32(r.paths.size()));
    if (added) {
        r.paths.push_back(path);
    } else {
        r.paths[it->second] = path;
    }
    RefBody body{kRefMagic, it->second, key.first, key.second};
    std::memset(ref->hidden, 0, sizeof ref->hidden);
    std::memcpy(ref->hidden, &body, sizeof body);
}

OSErr makeRefOfPath(const std::string& path, FSRef* ref, struct stat* out = nullptr) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) {
        return statusOfErrno(errno);
    }
    storeRef(ref, path, st);
    if (out) {
        *out = st;
    }
    return noErr;
}

// The current path of a reference, checked against its device and inode.
OSErr pathOfRef(const FSRef* ref, std::string& path, struct stat* out = nullptr) {
    if (!ref) {
        return paramErr;
    }
    RefBody body;
    std::memcpy(&body, ref->hidden, sizeof body);
    if (body.magic != kRefMagic) {
        return paramErr;
    }
    {
        Registry& r = registry();
        std::lock_guard lock(r.mutex);
        if (body.index >= r.paths.size()) {
            return paramErr;
        }
        path = r.paths[body.index];
    }
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || UInt64(st.st_dev) != body.device ||
        UInt64(st.st_ino) != body.inode) {
        return fnfErr;
    }
    if (out) {
        *out = st;
    }
    return noErr;
}

std::string parentOf(const std::string& path) {
    auto slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string lastComponent(const std::string& path) {
    auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string join(const std::string& folder, const std::string& name) {
    return folder == "/" ? "/" + name : folder + "/" + name;
}

OSErr folderPath(const FSRef* folder, std::string& path) {
    struct stat st;
    OSErr status = pathOfRef(folder, path, &st);
    if (status != noErr) {
        return status;
    }
    return S_ISDIR(st.st_mode) ? noErr : errFSNotAFolder;
}

FSVolumeRefNum volumeNumber(dev_t device, const std::string& somePath) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    for (std::size_t i = 0; i < r.volumes.size(); ++i) {
        if (r.volumes[i].device == device) {
            r.volumes[i].somePath = somePath;
            return FSVolumeRefNum(-100 - int(i));
        }
    }
    r.volumes.push_back({device, somePath});
    return FSVolumeRefNum(-100 - int(r.volumes.size() - 1));
}

// Moves the object to another path, never over something, and updates its reference.
OSErr moveTo(const std::string& from, const std::string& to, FSRef* newRef) {
    if (to == from) {
        return newRef ? makeRefOfPath(to, newRef) : noErr;
    }
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) {
        return statusOfErrno(errno);
    }
    FSRef updated;
    OSErr status = makeRefOfPath(to, &updated);
    if (status == noErr && newRef) {
        *newRef = updated;
    }
    return status;
}

// The folder and the POSIX name of a Unicode name inside it.
OSErr childPath(const FSRef* parentRef, UniCharCount length, const UniChar* name,
                std::string& path) {
    std::string folder, leaf;
    OSErr status = folderPath(parentRef, folder);
    if (status == noErr) {
        status = FSPosixNameFromUnicode(length, name, &leaf);
    }
    if (status == noErr) {
        path = join(folder, leaf);
    }
    return status;
}

} // namespace

OSErr FSPosixNameFromUnicode(UniCharCount length, const UniChar* units, std::string* name) {
    if (!units || !name || length == 0 || length > 255) {
        return bdNamErr;
    }
    std::string text = FSUTF8FromUnicode(units, length);
    if (text.empty() || text == "." || text == ".." || text.find('\0') != std::string::npos ||
        text.size() > 255) {
        return bdNamErr;
    }
    for (char& c : text) {
        if (c == '/') {
            c = ':';
        }
    }
    *name = text;
    return noErr;
}

OSStatus FSPathMakeRef(const UInt8* path, FSRef* ref, Boolean* isDirectory) {
    if (!path || !ref || path[0] == 0) {
        return paramErr;
    }
    std::string p(reinterpret_cast<const char*>(path));
    while (p.size() > 1 && p.back() == '/') {
        p.pop_back();
    }
    struct stat st;
    OSErr status = makeRefOfPath(p, ref, &st);
    if (status == noErr && isDirectory) {
        *isDirectory = S_ISDIR(st.st_mode);
    }
    return status;
}

OSStatus FSRefMakePath(const FSRef* ref, UInt8* path, UInt32 maxPathSize) {
    if (!path || maxPathSize == 0) {
        return paramErr;
    }
    std::string p;
    OSErr status = pathOfRef(ref, p);
    if (status != noErr) {
        return status;
    }
    if (p.size() + 1 > maxPathSize) {
        return bdNamErr;
    }
    std::memcpy(path, p.c_str(), p.size() + 1);
    return noErr;
}

std::string FSRefPath(const FSRef& ref) {
    std::string p;
    return pathOfRef(&ref, p) == noErr ? p : std::string();
}

OSErr FSGetCatalogInfo(const FSRef* ref, FSCatalogInfoBitmap whichInfo, FSCatalogInfo* info,
                       HFSUniStr255* outName, void*, FSRef* parentRef) {
    std::string path;
    struct stat st;
    OSErr status = pathOfRef(ref, path, &st);
    if (status != noErr) {
        return status;
    }
    if (info) {
        if (whichInfo & kFSCatInfoVolume) {
            info->volume = volumeNumber(st.st_dev, path);
        }
        if (whichInfo & kFSCatInfoTextEncoding) {
            info->textEncodingHint = kTextEncodingUnknown; // names on disk carry no hint
        }
        if (whichInfo & kFSCatInfoNodeFlags) {
            info->nodeFlags = S_ISDIR(st.st_mode) ? kFSNodeIsDirectoryMask : 0;
        }
    }
    if (outName) {
        std::string leaf = path == "/" ? "/" : lastComponent(path);
        for (char& c : leaf) {
            if (c == ':') {
                c = '/'; // the Unicode name's form of a ":" on disk
            }
        }
        std::u16string units = FSUnicodeFromUTF8(leaf);
        if (units.empty() || units.size() > 255) {
            return bdNamErr;
        }
        outName->length = UInt16(units.size());
        std::memcpy(outName->unicode, units.data(), units.size() * sizeof(UniChar));
    }
    return parentRef ? makeRefOfPath(parentOf(path), parentRef) : noErr;
}

OSErr FSMakeFSRefUnicode(const FSRef* parentRef, UniCharCount nameLength, const UniChar* name,
                         TextEncoding, FSRef* newRef) {
    std::string path;
    OSErr status = childPath(parentRef, nameLength, name, path);
    if (status != noErr) {
        return status;
    }
    FSRef scratch;
    return makeRefOfPath(path, newRef ? newRef : &scratch);
}

OSErr FSRenameUnicode(const FSRef* ref, UniCharCount nameLength, const UniChar* name, TextEncoding,
                      FSRef* newRef) {
    std::string path, leaf;
    OSErr status = pathOfRef(ref, path);
    if (status == noErr) {
        status = FSPosixNameFromUnicode(nameLength, name, &leaf);
    }
    return status != noErr ? status : moveTo(path, join(parentOf(path), leaf), newRef);
}

OSErr FSMoveObject(const FSRef* ref, const FSRef* destDirectory, FSRef* newRef) {
    std::string path, folder;
    struct stat objectStat, folderStat;
    OSErr status = pathOfRef(ref, path, &objectStat);
    if (status == noErr) {
        status = pathOfRef(destDirectory, folder, &folderStat);
    }
    if (status != noErr) {
        return status;
    }
    if (!S_ISDIR(folderStat.st_mode)) {
        return errFSNotAFolder;
    }
    if (objectStat.st_dev != folderStat.st_dev) {
        return diffVolErr;
    }
    return moveTo(path, join(folder, lastComponent(path)), newRef);
}

OSErr FSCreateFileUnicode(const FSRef* parentRef, UniCharCount nameLength, const UniChar* name,
                          FSCatalogInfoBitmap, const FSCatalogInfo*, FSRef* newRef, void*) {
    std::string path;
    OSErr status = childPath(parentRef, nameLength, name, path);
    if (status != noErr) {
        return status;
    }
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        return statusOfErrno(errno);
    }
    close(fd);
    FSRef scratch;
    return makeRefOfPath(path, newRef ? newRef : &scratch);
}

OSErr FSDeleteObject(const FSRef* ref) {
    std::string path;
    struct stat st;
    OSErr status = pathOfRef(ref, path, &st);
    if (status != noErr) {
        return status;
    }
    int rc = S_ISDIR(st.st_mode) ? rmdir(path.c_str()) : unlink(path.c_str());
    return rc == 0 ? noErr : statusOfErrno(errno);
}

OSErr FSGetVolumeInfo(FSVolumeRefNum volume, ItemCount, FSVolumeRefNum* actualVolume,
                      FSVolumeInfoBitmap whichInfo, FSVolumeInfo* info, HFSUniStr255* volumeName,
                      FSRef*) {
    VolumeEntry found;
    {
        Registry& r = registry();
        std::lock_guard lock(r.mutex);
        int index = -100 - int(volume);
        if (index < 0 || std::size_t(index) >= r.volumes.size()) {
            return nsvErr;
        }
        found = r.volumes[std::size_t(index)];
    }
    // The remembered path may be gone: its nearest existing folder on the same device serves.
    std::string path = found.somePath;
    struct stat st;
    while (lstat(path.c_str(), &st) != 0 || st.st_dev != found.device) {
        if (path == "/" || path == ".") {
            return nsvErr;
        }
        path = parentOf(path);
    }
    if (actualVolume) {
        *actualVolume = volume;
    }
    if (volumeName) {
        volumeName->length = 0;
    }
    if (info && (whichInfo & kFSVolInfoSizes)) {
        struct statvfs vfs;
        if (statvfs(path.c_str(), &vfs) != 0) {
            return statusOfErrno(errno);
        }
        info->freeBytes = UInt64(vfs.f_bavail) * vfs.f_frsize;
        info->totalBytes = UInt64(vfs.f_blocks) * vfs.f_frsize;
    }
    return noErr;
}

std::u16string FSUnicodeFromUTF8(const std::string& text) {
    std::u16string out;
    for (std::size_t i = 0; i < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        std::uint32_t cp;
        std::size_t n;
        if (c < 0x80) {
            cp = c, n = 1;
        } else if ((c >> 5) == 6) {
            cp = c & 0x1F, n = 2;
        } else if ((c >> 4) == 14) {
            cp = c & 0x0F, n = 3;
        } else if ((c >> 3) == 30) {
            cp = c & 0x07, n = 4;
        } else {
            return {};
        }
        if (i + n > text.size()) {
            return {};
        }
        for (std::size_t k = 1; k < n; ++k) {
            unsigned char cc = static_cast<unsigned char>(text[i + k]);
            if ((cc >> 6) != 2) {
                return {};
            }
            cp = (cp << 6) | (cc & 0x3F);
        }
        if (cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000)) {
            return {};
        }
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(char16_t(0xD800 + (cp >> 10)));
            out.push_back(char16_t(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(char16_t(cp));
        }
        i += n;
    }
    return out;
}

std::string FSUTF8FromUnicode(const UniChar* units, std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) {
        std::uint32_t cp = units[i];
        if (cp >= 0xD800 && cp < 0xDC00) {
            if (i + 1 >= count || units[i + 1] < 0xDC00 || units[i + 1] >= 0xE000) {
                return {};
            }
            cp = 0x10000 + ((cp - 0xD800) << 10) + (units[++i] - 0xDC00u);
        } else if (cp >= 0xDC00 && cp < 0xE000) {
            return {};
        }
        if (cp < 0x80) {
            out.push_back(char(cp));
        } else if (cp < 0x800) {
            out.push_back(char(0xC0 | (cp >> 6)));
            out.push_back(char(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(char(0xE0 | (cp >> 12)));
            out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(char(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(char(0xF0 | (cp >> 18)));
            out.push_back(char(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(char(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}
