#include "HfsBackend.h"

#include "Carbon/Clocks.h"
#include "Carbon/FindFolder.h"
#include "Carbon/Volumes.h"
#include "ChunkFile.h"
#include "FileStatus.h"
#include "TypeMap.h"
#include "core/FormatConversion.h"
#include "core/Runtime.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool fileSystemName(const std::string& name) {
    return !name.empty() && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

void copyName(FileInfo* info, const std::string& escaped) {
    std::size_t n = std::min<std::size_t>(escaped.size(), sizeof info->name - 1);
    std::memcpy(info->name, escaped.data(), n);
    info->name[n] = 0;
}

OSStatus statusOf(OSErr err) {
    return HFS_MapError(err);
}

} // namespace

OSStatus HFS_MapError(OSStatus code) {
    switch (code) {
    case 0:
        return noErr;
    case -33:
        return kFileErrFolderFull;
    case -35:
    case -43:
    case -56:
    case -120:
    case -192:
    case -193:
    case -1300:
    case -1307:
        return kFileErrNotFound;
    case -37:
    case -59:
        return kFileErrBadName;
    case -39:
    case -40:
    case -52:
    case -1309:
        return kFileErrEOF;
    case -41:
        return kLibErrNoMemory;
    case -42:
    case -121:
        return kFileErrTooManyOpen;
    case -44:
    case -45:
    case -46:
    case -54:
    case -61:
    case -5000:
        return kFileErrLocked;
    case -47:
    case -49:
        return kFileErrBusy;
    case -48:
    case -1301:
        return kFileErrExists;
    case -53:
    case -124:
        return kFileErrOffline;
    case -128:
        return kLibErrCancelled;
    case -185:
    case -186:
        return kFileErrDamagedResource;
    case -1302:
        return kFileErrNotFSItem;
    default:
        return kFileErrSystem;
    }
}

FSSpec HFS_ChildSpec(const FSSpec& folder, const std::string& name) {
    FSSpec child = folder;
    if (!folder.name.empty()) {
        child.folders.push_back(folder.name);
    }
    child.name = name;
    return child;
}

std::string HFS_VolumeName(const FSSpec& spec) {
    if (spec.volumeRoot.empty() || spec.volumeRoot == "/") {
        return "Root";
    }
    return spec.volumeRoot.substr(spec.volumeRoot.find_last_of('/') + 1);
}

std::string HFS_ItemName(const FSSpec& spec) {
    return spec.name.empty() ? HFS_VolumeName(spec) : spec.name;
}

OSStatus HFS_SetRefToPath(FileRef ref, const std::string& path) {
    FSSpec spec;
    if (OSErr err = FSSpec_FromPath(path, &spec); err != noErr) {
        return statusOf(err);
    }
    CatInfo info;
    if (OSErr err = FSpGetCatInfo(spec, &info); err != noErr) {
        return statusOf(err);
    }
    ref->spec = std::move(spec);
    FileRef_ClearInnerNames(ref);
    return noErr;
}

OSStatus HFS_SetRefToSpecial(FileRef ref, FileArg id) {
    std::string path;
    OSErr err = noErr;
    switch (id) {
    case kFileArgLocalPrefs:
        err = FindFolder(kLocalDomain, kPreferencesFolderType, true, &path);
        break;
    case kFileArgDocuments:
        err = FindFolder(kOnSystemDisk, kDocumentsFolderType, false, &path);
        if (err != noErr) {
            // No documents folder: the system volume's root folder. (assign(1, c), not = "c":
            // GCC 12 at -O3 falsely warns (-Wrestrict) on a one-letter literal here.)
            path.assign(1, '/');
            err = noErr;
        }
        break;
    case kFileArgTemporary:
        err = FindFolder(kOnSystemDisk, kTemporaryFolderType, true, &path);
        break;
    case kFileArgClassicPrefs:
        err = FindFolder(kClassicDomain, kPreferencesFolderType, true, &path);
        break;
    case kFileArgUserPrefs:
        err = FindFolder(kOnSystemDisk, kPreferencesFolderType, true, &path);
        break;
    case kFileArgAppFolder: {
        std::string app;
        if (GetApplicationFilePath(&app) != noErr) {
            return kFileErrSystem;
        }
        path = app.substr(0, app.find_last_of('/'));
        if (path.empty()) {
            path.assign(1, '/'); // as above
        }
        break;
    }
    default:
        return kLibErrBadArgument;
    }
    if (err != noErr) {
        return statusOf(err);
    }
    return HFS_SetRefToPath(ref, path);
}

OSStatus HFS_SetRefToVolumeIndex(FileRef ref, std::uint32_t n) {
    VolumeInfo volume;
    if (OSErr err = Volume_GetIndexed(n, &volume); err != noErr) {
        VolumeInfo previous;
        if (n > 1 && Volume_GetIndexed(n - 1, &previous) == noErr) {
            return kFileErrNotFound;
        }
        return statusOf(err);
    }
    return HFS_SetRefToPath(ref, volume.mountPoint);
}

OSStatus HFS_SetRefToVolumeName(FileRef ref, const std::string& name) {
    VolumeInfo volume;
    if (OSErr err = Volume_FindByName(name, &volume); err != noErr) {
        return statusOf(err);
    }
    return HFS_SetRefToPath(ref, volume.mountPoint);
}

OSStatus HFS_GoToParent(FileRef ref, std::string* name) {
    if (name != nullptr) {
        *name = Path_EscapeName(HFS_ItemName(ref->spec));
    }
    if (ref->spec.name.empty()) {
        if (name != nullptr) {
            name->clear();
        }
        return kFileErrBadRef;
    }
    if (ref->spec.folders.empty()) {
        ref->spec.name.clear();
    } else {
        ref->spec.name = ref->spec.folders.back();
        ref->spec.folders.pop_back();
    }
    return noErr;
}

OSStatus HFS_GoToChild(FileRef ref, const std::string& name) {
    CatInfo info;
    if (OSErr err = FSpGetCatInfo(ref->spec, &info); err != noErr) {
        return statusOf(err);
    }
    if (!info.isFolder) {
        FileRef_AppendInnerName(ref, name);
        return noErr;
    }
    // Names from outside never step out of the folder or through a separator.
    if (!fileSystemName(name)) {
        return kFileErrBadName;
    }
    if (name == "." || name == "..") {
        return kFileErrNotFound;
    }
    FSSpec child = HFS_ChildSpec(ref->spec, name);
    CatInfo childInfo;
    if (OSErr err = FSpGetCatInfo(child, &childInfo); err != noErr) {
        return statusOf(err);
    }
    ref->spec = std::move(child);
    return noErr;
}

OSStatus HFS_CheckVolume(FileRef ref) {
    struct stat st {};
    if (!ref->spec.volumeRoot.empty() && stat(ref->spec.volumeRoot.c_str(), &st) == 0 &&
        st.st_dev == ref->spec.volumeDevice) {
        return noErr;
    }
    // Mounted again elsewhere: the device number still names the volume.
    VolumeInfo volume;
    if (Volume_FindByDevice(ref->spec.volumeDevice, &volume) != noErr) {
        return kFileErrOffline;
    }
    ref->spec.volumeRoot = volume.mountPoint;
    return noErr;
}

OSStatus HFS_SetRefFromFSSpec(FileRef ref, const FSSpec& spec, std::string* escapedName) {
    FSSpec folder = spec;
    std::string name = spec.name;
    if (folder.folders.empty()) {
        folder.name.clear();
    } else {
        folder.name = folder.folders.back();
        folder.folders.pop_back();
    }
    // The folder must exist; the item need not yet (a name to save under).
    CatInfo info;
    if (OSErr err = FSpGetCatInfo(folder, &info); err != noErr) {
        return statusOf(err);
    }
    if (!info.isFolder) {
        return kFileErrNotFound;
    }
    ref->spec = std::move(folder);
    FileRef_ClearInnerNames(ref);
    if (escapedName != nullptr) {
        *escapedName = Path_EscapeName(name);
    }
    return noErr;
}

bool HFS_IsFile(FileRef ref) {
    CatInfo info;
    return FSpGetCatInfo(ref->spec, &info) == noErr && !info.isFolder;
}

OSStatus HFS_GetItemIDs(FileRef ref, ItemIDs* ids) {
    CatInfo info;
    if (OSErr err = FSpGetCatInfo(ref->spec, &info); err != noErr) {
        return statusOf(err);
    }
    ids->id = info.inode;
    ids->volume = info.device;
    return ref->innerNames.empty() ? noErr : kFileErrNotFSItem;
}

OSStatus HFS_GetInfo(FileRef ref, FileInfo* out, bool recognizeContainers) {
    CatInfo info;
    if (OSErr err = FSpGetCatInfo(ref->spec, &info); err != noErr) {
        return statusOf(err);
    }
    if (out == nullptr) {
        return noErr;
    }
    std::memset(out, 0, sizeof *out);
    copyName(out, Path_EscapeName(HFS_ItemName(ref->spec)));
    VolumeInfo volume;
    const bool volumeLocked =
        Volume_ForPath(ref->spec.volumeRoot, &volume) == noErr && volume.readOnly;
    out->readable = 1;
    out->writable = (volumeLocked || info.locked || !info.userCanWrite) ? 0 : 1;
    out->folder = info.isFolder ? 1 : 0;
    out->invisible = info.invisible ? 1 : 0;
    out->created = info.created;
    out->modified = info.modified;
    std::uint32_t count = 0;
    if (recognizeContainers && !info.isFolder && ChunkFile_IsContainerFile(ref, &count)) {
        ByteStream* stream = nullptr;
        std::uint32_t used = 0;
        if (FileStream_Open(ref, false, &stream) == noErr) {
            (void)ChunkFile_CountItems(stream, nullptr, &used);
            ByteStream_Close(stream);
        }
        out->container = 1;
        out->folder = 1;
        out->size = used;
        return noErr;
    }
    if (info.isFolder) {
        out->size = info.itemCount;
        return noErr;
    }
    out->size = info.dataLength > 0xFFFFFFFFu ? 0xFFFFFFFFu : std::uint32_t(info.dataLength);
    out->type = info.type;
    out->creator = info.creator;
    if (out->type == 0 && out->creator == 0) {
        // No Finder information on this file system: the name's row stands in.
        TypeMapRow row;
        TypeMap_Lookup(TypeMap_Current(), out->name, 0, &row);
        out->type = row.type;
        out->creator = row.creator;
    }
    return noErr;
}

OSStatus HFS_SetInfo(FileRef ref, const FileInfo& record) {
    CatInfo info;
    if (OSErr err = FSpGetCatInfo(ref->spec, &info); err != noErr) {
        return statusOf(err);
    }
    std::string name;
    if (Path_UnescapeName(&name, record.name, 255) != noErr || !fileSystemName(name)) {
        return kFileErrBadName;
    }
    if (name != ref->spec.name && !ref->spec.name.empty()) {
        if (OSErr err = FSpRename(ref->spec, name); err != noErr) {
            return statusOf(err);
        }
        ref->spec.name = name;
    }
    OSType type = record.type, creator = record.creator;
    const bool file = !record.folder && !info.isFolder;
    if (file && (type == 0 || creator == 0)) {
        TypeMapRow row;
        TypeMap_Lookup(TypeMap_Current(), record.name, 0, &row);
        type = type != 0 ? type : row.type;
        creator = creator != 0 ? creator : row.creator;
    }
    return statusOf(
        FSpSetCatInfo(ref->spec, !record.writable, record.invisible != 0, file, type, creator));
}

OSStatus HFS_GetIndexedInfo(FileRef folder, std::uint32_t index, FileInfo* info, ItemIDs* ids,
                            bool recognizeContainers) {
    if (info != nullptr) {
        std::memset(info, 0, sizeof *info);
    }
    std::string name;
    if (OSErr err = FSpGetIndexedName(folder->spec, index + 1, &name); err != noErr) {
        return err == fnfErr ? kFileErrNotFound : statusOf(err);
    }
    FileRefRecord item;
    item.spec = HFS_ChildSpec(folder->spec, name);
    if (ids != nullptr) {
        if (OSStatus err = HFS_GetItemIDs(&item, ids); err != noErr) {
            return err;
        }
    }
    return HFS_GetInfo(&item, info, recognizeContainers);
}

OSStatus HFS_GetDates(FileRef ref, std::uint32_t* created, std::uint32_t* modified) {
    CatInfo info;
    if (OSErr err = FSpGetCatInfo(ref->spec, &info); err != noErr) {
        return statusOf(err);
    }
    *created = info.created;
    *modified = info.modified;
    return noErr;
}

OSStatus HFS_Create(FileRef folder, const FileInfo& record) {
    CatInfo info;
    if (OSErr err = FSpGetCatInfo(folder->spec, &info); err != noErr) {
        return statusOf(err);
    }
    std::string name;
    if (Path_UnescapeName(&name, record.name, 255) != noErr || !fileSystemName(name) ||
        name == "." || name == "..") {
        return kFileErrBadName;
    }
    if (!info.isFolder) {
        return kFileErrNotFound;
    }
    FSSpec item = HFS_ChildSpec(folder->spec, name);
    OSErr made = record.folder ? FSpDirCreate(item) : FSpCreate(item, record.creator, record.type);
    if (made != noErr) {
        return statusOf(made);
    }
    OSErr err = FSpSetCatInfo(item, false, record.invisible != 0, !record.folder, record.type,
                              record.creator);
    if (err == noErr && !record.folder && record.size != 0) {
        SInt16 fork = 0;
        err = FSpOpenDF(item, fsRdWrPerm, &fork);
        if (err == noErr) {
            err = AllocateFork(fork, record.size);
            if (err == noErr) {
                err = SetEOF(fork, record.size);
            }
            OSErr closed = FSClose(fork);
            err = err != noErr ? err : closed;
        }
    }
    if (err == noErr && !record.writable) {
        err = FSpSetCatInfo(item, true, record.invisible != 0, false, 0, 0);
    }
    if (err != noErr) {
        (void)FSpDelete(item);
        return statusOf(err);
    }
    folder->spec = std::move(item);
    return noErr;
}

OSStatus HFS_Delete(FileRef ref) {
    return statusOf(FSpDelete(ref->spec));
}

OSStatus HFS_MakeUniqueName(FileRef folder, const char* prefix, const char* suffix,
                            std::string* name) {
    name->clear();
    const std::string head = prefix != nullptr ? prefix : "";
    const std::string tail = suffix != nullptr ? suffix : "";
    if (head.size() + tail.size() > 25 || head.find_first_of("/:\\%") != std::string::npos ||
        tail.find_first_of("/:\\%") != std::string::npos) {
        return kFileErrBadName;
    }
    CatInfo info;
    if (OSErr err = FSpGetCatInfo(folder->spec, &info); err != noErr) {
        return statusOf(err);
    }
    const char* const kHex = FormatConversion::kUpperDigits;
    // Callers in one tick start at different names; the name is only handed out, not made, so
    // that the caller can create or write it.
    static std::atomic<std::uint32_t> calls{0};
    const std::uint32_t start = std::uint32_t(TickCount()) + calls.fetch_add(1);
    for (std::uint32_t k = 1; k <= 0x10000; ++k) {
        const std::uint32_t value = (start + k) & 0xFFFF;
        std::string digits;
        for (int shift = 12; shift >= 0; shift -= 4) {
            digits += kHex[(value >> shift) & 0xF];
        }
        const std::string candidate = head + digits + tail;
        CatInfo existing;
        OSErr err = FSpGetCatInfo(HFS_ChildSpec(folder->spec, candidate), &existing);
        if (err == fnfErr) {
            *name = candidate;
            return noErr;
        }
        if (err != noErr) {
            return statusOf(err);
        }
    }
    return kFileErrFolderFull;
}

ByteStream* FileStream_Find(std::uint64_t device, std::uint64_t inode) {
    for (ByteStream* s = ByteStream_First(); s != nullptr; s = s->next) {
        if (s->parent == nullptr && s->handle == nullptr && s->forkRef != 0 &&
            s->fileDevice == device && s->fileInode == inode) {
            return s;
        }
    }
    return nullptr;
}

namespace {

OSStatus openFork(const FSSpec& spec, bool writable, ByteStream* s) {
    SInt16 fork = 0;
    if (OSErr err = FSpOpenDF(spec, writable ? fsRdWrPerm : fsRdPerm, &fork); err != noErr) {
        return statusOf(err);
    }
    SInt64 size = 0;
    CatInfo info;
    OSErr err = GetEOF(fork, &size);
    if (err == noErr) {
        err = FSpGetCatInfo(spec, &info);
    }
    if (err == noErr && size > 0xFFFFFFFF) {
        err = posErr; // the streams count in 32 bits
    }
    if (err != noErr) {
        FSClose(fork);
        return statusOf(err);
    }
    s->forkRef = fork;
    s->fileDevice = info.device;
    s->fileInode = info.inode;
    s->position = 0;
    s->size = std::uint32_t(size);
    s->writable = writable ? 1 : 0;
    s->ops = kFileStreamOps;
    return noErr;
}

} // namespace

OSStatus FileStream_CloseFork(ByteStream* s) {
    OSStatus err = noErr;
    if (s->forkRef != 0) {
        err = statusOf(FSClose(s->forkRef));
    }
    s->forkRef = 0;
    s->fileDevice = 0;
    s->fileInode = 0;
    return err;
}

OSStatus FileStream_Flush(ByteStream* s) {
    return s->forkRef != 0 ? statusOf(FlushFork(s->forkRef)) : noErr;
}

OSStatus FileStream_Open(FileRef ref, bool writable, ByteStream** stream) {
    *stream = nullptr;
    if (ref->memoryStream != nullptr) {
        ByteStream_AddRef(ref->memoryStream, 1);
        *stream = ref->memoryStream;
        return noErr;
    }
    CatInfo cat;
    if (OSErr err = FSpGetCatInfo(ref->spec, &cat); err != noErr) {
        return statusOf(err);
    }
    if (cat.isFolder) {
        return kFileErrNotFSItem;
    }
    FileInfo info;
    if (OSStatus err = HFS_GetInfo(ref, &info, false); err != noErr) {
        return err;
    }
    if (ByteStream* open = FileStream_Find(cat.device, cat.inode)) {
        if (open->writable || !writable) {
            ByteStream_AddRef(open, 1);
            *stream = open;
            return noErr;
        }
        if (!info.writable) {
            return kFileErrLocked;
        }
        const std::uint32_t position = open->position;
        FileStream_CloseFork(open);
        OSStatus err = openFork(ref->spec, true, open);
        if (err != noErr) {
            (void)openFork(ref->spec, false, open);
            open->position = position;
            if (open->forkRef != 0) {
                (void)SetFPos(open->forkRef, position);
            }
            return err;
        }
        open->position = position;
        (void)SetFPos(open->forkRef, position);
        ByteStream_AddRef(open, 1);
        *stream = open;
        return noErr;
    }
    if (writable && !info.writable) {
        return kFileErrLocked;
    }
    auto* s = new (std::nothrow) ByteStream;
    if (s == nullptr) {
        return kLibErrNoMemory;
    }
    if (OSStatus err = openFork(ref->spec, writable, s); err != noErr) {
        delete s;
        return err;
    }
    s->holders = 1;
    ByteStream_Link(s);
    *stream = s;
    return noErr;
}

namespace {

OSStatus ensurePhysical(ByteStream* s, std::uint64_t end) {
    SInt64 physical = 0;
    if (OSErr err = GetPhysicalLength(s->forkRef, &physical); err != noErr) {
        return statusOf(err);
    }
    if (SInt64(end) > physical) {
        if (OSErr err = AllocateFork(s->forkRef, SInt64(end)); err != noErr) {
            return statusOf(err);
        }
    }
    return noErr;
}

OSStatus fileRead(ByteStream* s, std::uint32_t count, void* destination) {
    if (std::uint64_t(s->position) + count > s->size) {
        return kFileErrEOF;
    }
    if (OSErr err = SetFPos(s->forkRef, s->position); err != noErr) {
        return statusOf(err);
    }
    SInt32 done = SInt32(count);
    OSErr err = FSRead(s->forkRef, &done, destination);
    if (err != noErr || std::uint32_t(done) != count) {
        return err == noErr || err == eofErr ? kFileErrSystem : statusOf(err);
    }
    s->position += count;
    return noErr;
}

OSStatus fileWrite(ByteStream* s, std::uint32_t count, const void* source) {
    if (!s->writable) {
        return kFileErrLocked;
    }
    const std::uint64_t end = std::uint64_t(s->position) + count;
    if (end > 0xFFFFFFFFu || count > 0x7FFFFFFF) {
        return kFileErrEOF;
    }
    if (end > s->size) {
        if (OSStatus err = ensurePhysical(s, end); err != noErr) {
            return err;
        }
    }
    if (OSErr err = SetFPos(s->forkRef, s->position); err != noErr) {
        return statusOf(err);
    }
    SInt32 done = SInt32(count);
    OSErr err = FSWrite(s->forkRef, &done, source);
    if (err != noErr || std::uint32_t(done) != count) {
        return err == noErr ? kFileErrSystem : statusOf(err);
    }
    s->position = std::uint32_t(end);
    s->size = std::max(s->size, s->position);
    return noErr;
}

OSStatus fileGetSize(ByteStream* s, std::uint32_t* size) {
    *size = s->size;
    return noErr;
}

OSStatus fileSetSize(ByteStream* s, std::uint32_t size) {
    if (size == s->size) {
        return noErr;
    }
    if (!s->writable) {
        return kFileErrLocked;
    }
    if (size > s->size) {
        if (OSStatus err = ensurePhysical(s, size); err != noErr) {
            return err;
        }
    }
    if (OSErr err = SetEOF(s->forkRef, size); err != noErr) {
        return statusOf(err);
    }
    s->size = size;
    if (s->position > size) {
        s->position = size;
    }
    return noErr;
}

OSStatus fileGetPos(ByteStream* s, std::uint32_t* position) {
    *position = s->position;
    return noErr;
}

OSStatus fileSetPos(ByteStream* s, std::uint32_t position) {
    if (OSErr err = SetFPos(s->forkRef, position); err != noErr) {
        return statusOf(err);
    }
    s->position = position;
    return noErr;
}

} // namespace

const ByteStreamOps kFileStreamOps = {fileRead,    fileWrite,  fileGetSize,
                                      fileSetSize, fileGetPos, fileSetPos};
