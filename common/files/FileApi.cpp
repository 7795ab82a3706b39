#include "FileApi.h"

#include "ChunkFile.h"
#include "FileStatus.h"
#include "HfsBackend.h"
#include "TypeMap.h"
#include "core/Memory.h"
#include "core/Runtime.h"

#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

namespace {

bool gStarted = false;
FileRef gCurrent = nullptr;

bool isArchiveItself(FileRef ref) {
    return ref->memoryStream != nullptr && ref->innerNames.empty();
}

bool insideContainer(FileRef ref) {
    return !ref->innerNames.empty();
}

bool isPathText(FileArg arg) {
    return arg != kFileArgNone && !FileArg_IsSpecial(arg) && !FileRef_IsRegistered(arg);
}

// A working reference freed on every way out.
struct WorkRef {
    FileRef ref = nullptr;
    ~WorkRef() { FileRef_Free(ref); }
};

// A stream closed on every way out.
struct OpenStream {
    ByteStream* stream = nullptr;
    ~OpenStream() { ByteStream_Close(stream); }
};

void closeAllStreams() {
    // Entries before their containers: a stream goes only once nothing reads through it.
    while (ByteStream* leaf = ByteStream_First()) {
        for (bool changed = true; changed;) {
            changed = false;
            for (ByteStream* other = ByteStream_First(); other != nullptr; other = other->next) {
                if (other->parent == leaf) {
                    leaf = other;
                    changed = true;
                    break;
                }
            }
        }
        leaf->holders = 1;
        if (ByteStream_Close(leaf) != noErr) {
            ByteStream_Unlink(leaf);
            delete leaf;
        }
    }
}

// Splits path text at its last "/": the folder part (possibly empty) and the leaf name.
void splitLeaf(const char* text, std::string* folder, std::string* leaf) {
    std::string all = text;
    while (all.size() > 1 && all.back() == '/') {
        all.pop_back();
    }
    std::size_t slash = all.find_last_of('/');
    if (slash == std::string::npos) {
        folder->clear();
        *leaf = all;
    } else {
        *folder = all.substr(0, slash + 1);
        *leaf = all.substr(slash + 1);
    }
}

void releaseCachedStreams(ByteStream* stream) {
    for (FileRef r = FileRef_FirstRegistered(); r != nullptr; r = r->next) {
        if (r->containerStream == stream) {
            ByteStream_Close(stream);
            r->containerStream = nullptr;
        }
    }
}

// Opens the container that holds the entry a reference designates and acts on that entry.
template <typename Act> OSStatus onEntry(FileRef ref, bool writable, Act act) {
    OpenStream parent;
    std::string last;
    if (OSStatus err = ChunkFile_OpenPath(ref, writable, true, &parent.stream, &last);
        err != noErr) {
        return err;
    }
    return act(parent.stream, last.c_str());
}

OSStatus resolveChangeable(FileArg folder, FileArg name, WorkRef* work);

} // namespace

OSStatus File_ResolvePair(FileArg folder, FileArg name, FileRef* ref) {
    *ref = nullptr;
    if (gCurrent == nullptr) {
        return kLibErrBadState;
    }
    FileRef work = nullptr;
    if (OSStatus err = FileRef_Resolve(gCurrent, folder, &work); err != noErr) {
        return err;
    }
    if (OSStatus err = FileRef_Resolve(work, name, nullptr); err != noErr) {
        FileRef_Free(work);
        return err;
    }
    *ref = work;
    return noErr;
}

namespace {

// The pair's place, when it may be deleted, changed or opened: not a memory archive itself.
OSStatus resolveChangeable(FileArg folder, FileArg name, WorkRef* work) {
    if (OSStatus err = File_ResolvePair(folder, name, &work->ref); err != noErr) {
        return err;
    }
    return isArchiveItself(work->ref) ? kFileErrMemoryArchive : noErr;
}

} // namespace

OSStatus File_Startup() {
    if (gStarted) {
        return noErr;
    }
    if (OSStatus err = Library_Startup(); err != noErr) {
        return err;
    }
    if (Handle_GetDisposeHook() == nullptr) {
        Handle_SetDisposeHook(MemStream_IsOpen);
    }
    Library_AddExitProc(File_Shutdown);
    gCurrent = FileRef_New();
    if (gCurrent == nullptr) {
        File_Shutdown();
        return kLibErrNoMemory;
    }
    if (OSStatus err = HFS_SetRefToSpecial(gCurrent, kFileArgAppFolder); err != noErr) {
        File_Shutdown();
        return err;
    }
    TypeMap* map = TypeMap_Build();
    if (map == nullptr) {
        File_Shutdown();
        return kLibErrNoMemory;
    }
    TypeMap_SetCurrent(map);
    gStarted = true;
    return noErr;
}

void File_Shutdown() {
    FileRef_Free(gCurrent);
    gCurrent = nullptr;
    TypeMap* map = const_cast<TypeMap*>(&TypeMap_Current());
    TypeMap_SetCurrent(nullptr);
    if (map != &TypeMap_Current()) {
        TypeMap_Dispose(map);
    }
    while (FileRef first = FileRef_FirstRegistered()) {
        FileRef_Dispose(first);
    }
    closeAllStreams();
    if (Handle_GetDisposeHook() == MemStream_IsOpen) {
        Handle_SetDisposeHook(nullptr);
    }
    gStarted = false;
}

bool File_IsStarted() {
    return gStarted;
}

FileRef File_CurrentFolder() {
    return gCurrent;
}

OSStatus File_MakeRef(FileArg folder, FileArg name, FileRef* out) {
    *out = nullptr;
    const bool noName =
        name == kFileArgNone || (isPathText(name) && reinterpret_cast<const char*>(name)[0] == 0);
    if (folder >= -7 && folder <= -2 && noName) {
        *out = reinterpret_cast<FileRef>(folder);
        return noErr;
    }
    FileRef ref = nullptr;
    if (OSStatus err = File_ResolvePair(folder, name, &ref); err != noErr) {
        return err;
    }
    FileRef_Register(ref);
    *out = ref;
    return noErr;
}

void File_DisposeRef(FileArg ref) {
    if (!FileArg_IsSpecial(ref) && FileRef_IsRegistered(ref)) {
        FileRef_Dispose(reinterpret_cast<FileRef>(ref));
    }
}

OSStatus File_SetCurrentFolder(FileArg folder, FileArg name) {
    if (gCurrent == nullptr) {
        return kLibErrBadState;
    }
    if (OSStatus err = FileRef_Resolve(gCurrent, folder, nullptr); err != noErr) {
        return err;
    }
    return FileRef_Resolve(gCurrent, name, nullptr);
}

OSStatus File_GetPath(FileArg folder, FileArg name, char* text, std::uint32_t capacity) {
    if (capacity == 0) {
        return kLibErrBadArgument;
    }
    text[0] = 0;
    WorkRef work;
    OSStatus err = noErr;
    const bool volumeFolder = folder >= 1 && folder <= 100 && name == kFileArgNone;
    const bool volumeName = folder == kFileArgNone && name >= 1 && name <= 100;
    if (volumeFolder || volumeName) {
        err = FileRef_Resolve(gCurrent, volumeFolder ? folder : name, &work.ref);
        if (err == noErr) {
            err = FileRef_GetPath(work.ref, text, capacity);
        }
    } else if ((err = FileRef_Resolve(gCurrent, folder, &work.ref)) == noErr) {
        const bool textName = isPathText(name);
        if (!textName) {
            err = FileRef_Resolve(work.ref, name, nullptr);
        }
        if (err == noErr) {
            err = FileRef_GetPath(work.ref, text, capacity);
        }
        if (err == noErr && textName) {
            const char* leaf = reinterpret_cast<const char*>(name);
            if (leaf[0] != '/') {
                std::strncat(text, "/", capacity - 1 - std::strlen(text));
            }
            std::strncat(text, leaf, capacity - 1 - std::strlen(text));
        }
    }
    if (err != noErr) {
        text[0] = 0;
    }
    return err;
}

OSStatus File_RefFromFSSpec(const FSSpec& spec, FileRef* ref, std::string* escapedName) {
    *ref = nullptr;
    FileRef work = FileRef_Copy(gCurrent);
    if (work == nullptr) {
        return kLibErrNoMemory;
    }
    std::string name;
    if (OSStatus err = HFS_SetRefFromFSSpec(work, spec, &name); err != noErr) {
        FileRef_Free(work);
        return err;
    }
    FileRef_Register(work);
    *ref = work;
    if (escapedName != nullptr) {
        *escapedName = name;
    }
    return noErr;
}

OSStatus File_ItemRefFromFSSpec(const FSSpec& spec, FileRef* ref) {
    std::string name;
    if (OSStatus err = File_RefFromFSSpec(spec, ref, &name); err != noErr) {
        return err;
    }
    if (OSStatus err = FileRef_Resolve(*ref, FileArg_Path(name.c_str()), nullptr); err != noErr) {
        FileRef_Dispose(*ref);
        *ref = nullptr;
        return err;
    }
    return noErr;
}

OSStatus File_GetFSSpec(FileArg folder, FileArg name, FSSpec* spec) {
    WorkRef work;
    if (OSStatus err = File_ResolvePair(folder, name, &work.ref); err != noErr) {
        return err;
    }
    return FileRef_GetFSSpec(work.ref, spec);
}

OSStatus File_GetInfo(FileArg folder, FileArg name, FileInfo* info, bool recognizeContainers) {
    FileInfo local;
    FileInfo* out = info != nullptr ? info : &local;
    std::memset(out, 0, sizeof *out);
    WorkRef work;
    if (OSStatus err = File_ResolvePair(folder, name, &work.ref); err != noErr) {
        return err;
    }
    FileRef ref = work.ref;
    if (isArchiveItself(ref)) {
        std::uint32_t count = 0;
        if (OSStatus err = ChunkFile_CountItems(ref->memoryStream, nullptr, &count); err != noErr) {
            return err;
        }
        std::strcpy(out->name, "_Virtual_");
        out->readable = 1;
        out->writable = ref->memoryStream->writable ? 1 : 0;
        out->folder = 1;
        out->container = 1;
        out->size = count;
        return noErr;
    }
    if (insideContainer(ref)) {
        return onEntry(ref, false, [&](ByteStream* parent, const char* last) {
            return ChunkFile_GetEntryInfo(parent, last, nullptr, out, ref);
        });
    }
    return HFS_GetInfo(ref, info, recognizeContainers);
}

OSStatus File_SetInfo(FileArg folder, FileArg name, const FileInfo& info) {
    WorkRef work;
    if (OSStatus err = resolveChangeable(folder, name, &work); err != noErr) {
        return err;
    }
    if (insideContainer(work.ref)) {
        return onEntry(work.ref, true, [&](ByteStream* parent, const char* last) {
            return ChunkFile_SetEntryInfo(parent, last, info);
        });
    }
    return HFS_SetInfo(work.ref, info);
}

OSStatus File_GetIndexedInfo(FileArg folder, std::uint32_t index, FileInfo* info,
                             bool recognizeContainers) {
    std::memset(info, 0, sizeof *info);
    WorkRef work;
    if (OSStatus err = FileRef_Resolve(gCurrent, folder, &work.ref); err != noErr) {
        return err;
    }
    FileRef ref = work.ref;
    if (ref->memoryStream == nullptr && !insideContainer(ref) && !HFS_IsFile(ref)) {
        return HFS_GetIndexedInfo(ref, index, info, nullptr, recognizeContainers);
    }
    OpenStream container;
    if (OSStatus err = ChunkFile_OpenPath(ref, false, false, &container.stream, nullptr);
        err != noErr) {
        return err;
    }
    if (OSStatus err = ChunkFile_Ensure(container.stream); err != noErr) {
        return err;
    }
    return ChunkFile_GetIndexedInfo(container.stream, index, info, ref);
}

namespace {

OSStatus createContainerFile(FileRef folder, const FileInfo& info) {
    const std::uint32_t slots =
        info.folder && info.size >= 1 && info.size <= 1000 ? info.size : kChunkDefaultSlots;
    FileInfo record = info;
    record.folder = 0;
    record.container = 0;
    record.size = 0;
    record.type = FourCharCodeOf("CHNK");
    record.creator = FourCharCodeOf("CHNK");
    const bool writable = record.writable != 0;
    record.writable = 1; // locked only once it is formatted
    if (OSStatus err = HFS_Create(folder, record); err != noErr) {
        return err;
    }
    ByteStream* stream = nullptr;
    OSStatus err = FileStream_Open(folder, true, &stream);
    if (err == noErr) {
        err = ChunkFile_Format(stream, slots);
        err = ByteStream_FlushAndClose(stream, err);
    }
    if (err == noErr && !writable) {
        record.writable = 0;
        err = HFS_SetInfo(folder, record);
    }
    if (err != noErr) {
        (void)HFS_Delete(folder);
    }
    return err;
}

} // namespace

OSStatus File_Create(FileArg folder, const FileInfo& info) {
    if (std::strchr(info.name, '/') != nullptr) {
        return kFileErrBadName;
    }
    WorkRef work;
    if (OSStatus err = FileRef_Resolve(gCurrent, folder, &work.ref); err != noErr) {
        return err;
    }
    FileRef ref = work.ref;
    if (ref->memoryStream != nullptr || insideContainer(ref)) {
        std::string name;
        if (OSStatus err = Path_UnescapeName(&name, info.name, 255); err != noErr) {
            return err;
        }
        FileRef_AppendInnerName(ref, name);
        return onEntry(ref, true, [&](ByteStream* parent, const char*) {
            return ChunkFile_CreateEntry(parent, info);
        });
    }
    if (HFS_IsFile(ref)) {
        OpenStream container;
        if (OSStatus err = ChunkFile_OpenPath(ref, true, false, &container.stream, nullptr);
            err != noErr) {
            return err;
        }
        return ChunkFile_CreateEntry(container.stream, info);
    }
    if (info.container) {
        return createContainerFile(ref, info);
    }
    return HFS_Create(ref, info);
}

OSStatus File_Delete(FileArg folder, FileArg name) {
    WorkRef work;
    if (OSStatus err = resolveChangeable(folder, name, &work); err != noErr) {
        return err;
    }
    FileRef ref = work.ref;
    if (insideContainer(ref)) {
        return onEntry(ref, true, [&](ByteStream* parent, const char* last) {
            return ChunkFile_DeleteEntry(parent, last);
        });
    }
    CatInfo cat;
    if (OSErr err = FSpGetCatInfo(ref->spec, &cat); err != noErr) {
        return HFS_MapError(err);
    }
    if (ByteStream* open = FileStream_Find(cat.device, cat.inode)) {
        releaseCachedStreams(open);
        if (FileStream_Find(cat.device, cat.inode) != nullptr) {
            return kFileErrBusy;
        }
    }
    return HFS_Delete(ref);
}

OSStatus File_MakeUniqueName(FileArg folder, const char* prefix, const char* suffix,
                             std::string* name) {
    name->clear();
    WorkRef work;
    if (OSStatus err = FileRef_Resolve(gCurrent, folder, &work.ref); err != noErr) {
        return err;
    }
    FileRef ref = work.ref;
    if (ref->memoryStream == nullptr && !insideContainer(ref) && !HFS_IsFile(ref)) {
        return HFS_MakeUniqueName(ref, prefix, suffix, name);
    }
    OpenStream container;
    if (OSStatus err = ChunkFile_OpenPath(ref, false, false, &container.stream, nullptr);
        err != noErr) {
        return err;
    }
    return ChunkFile_MakeUniqueName(container.stream, prefix, suffix, name);
}

OSStatus File_OpenStream(FileArg folder, FileArg name, bool writable, ByteStream** stream) {
    *stream = nullptr;
    WorkRef work;
    if (OSStatus err = resolveChangeable(folder, name, &work); err != noErr) {
        return err;
    }
    if (insideContainer(work.ref)) {
        return ChunkFile_OpenPath(work.ref, writable, false, stream, nullptr);
    }
    return FileStream_Open(work.ref, writable, stream);
}

OSStatus File_ReadToHandle(FileArg folder, FileArg name, std::uint32_t largest, bool temporary,
                           Handle* out) {
    *out = nullptr;
    OpenStream open;
    if (OSStatus err = File_OpenStream(folder, name, false, &open.stream); err != noErr) {
        return err;
    }
    std::uint32_t size = 0;
    if (OSStatus err = ByteStream_GetSize(open.stream, &size); err != noErr) {
        return err;
    }
    if (size > largest || size > 0x7FFFFFFF) {
        return kLibErrNoMemory;
    }
    Handle h = temporary ? Handle_NewTemp(std::int32_t(size)) : Handle_New(std::int32_t(size));
    if (h == nullptr) {
        return kLibErrNoMemory;
    }
    StreamMark mark;
    ByteStream_SavePos(open.stream, &mark);
    OSStatus err = open.stream->ops.setPos(open.stream, 0);
    if (err == noErr) {
        err = ByteStream_Read(open.stream, size, *h);
    }
    (void)ByteStream_RestorePos(mark);
    if (err != noErr) {
        Handle_Dispose(h);
        return err;
    }
    *out = h;
    return noErr;
}

namespace {

// A symbolic link is written through: the file it leads to is what gets replaced, and the
// link stays a link.
OSStatus followLink(FileRef ref) {
    const std::string path = FSSpec_Path(ref->spec);
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
        return noErr;
    }
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr) {
        return kFileErrNotFound;
    }
    FSSpec spec;
    OSErr err = FSSpec_FromPath(resolved, &spec);
    std::free(resolved);
    if (err != noErr) {
        return HFS_MapError(err);
    }
    ref->spec = spec;
    return noErr;
}

// A new empty file with a free name in the folder, for the caller to fill.
OSStatus createTemporary(FileRef folder, const FSSpec& beside, FileRefRecord* temp) {
    OSStatus err = kFileErrExists;
    for (int attempt = 0; attempt < 16 && err == kFileErrExists; ++attempt) {
        std::string name;
        if (OSStatus made = HFS_MakeUniqueName(folder, ".tmp", nullptr, &name); made != noErr) {
            return made;
        }
        temp->spec = beside;
        temp->spec.name = name;
        err = HFS_MapError(FSpCreate(temp->spec, 0, 0)); // another writer may take it first
    }
    return err;
}

// The bytes of h written into a fresh file beside the target and renamed over it, so a full
// disk or a failed write leaves the old contents in place.
OSStatus replaceByRename(FileRef linkOrTarget, const CatInfo& old, OSType type, OSType creator,
                         Handle h) {
    WorkRef real;
    WorkRef folder;
    if ((real.ref = FileRef_Copy(linkOrTarget)) == nullptr) {
        return kLibErrNoMemory;
    }
    if (OSStatus err = followLink(real.ref); err != noErr) {
        return err;
    }
    FileRef target = real.ref;
    if ((folder.ref = FileRef_Copy(target)) == nullptr) {
        return kLibErrNoMemory;
    }
    if (OSStatus err = HFS_GoToParent(folder.ref, nullptr); err != noErr) {
        return err;
    }
    FileRefRecord temp;
    if (OSStatus err = createTemporary(folder.ref, target->spec, &temp); err != noErr) {
        return err;
    }
    const std::uint32_t size = std::uint32_t(Handle_GetSize(h));
    ByteStream* stream = nullptr;
    OSStatus err = FileStream_Open(&temp, true, &stream);
    if (err == noErr) {
        err = ByteStream_SetSize(stream, size);
        if (err == noErr) {
            err = ByteStream_Write(stream, size, *h);
        }
        err = ByteStream_FlushAndClose(stream, err);
    }
    if (err == noErr) {
        if (!old.isFolder) {
            type = old.type;
            creator = old.creator;
        }
        err = HFS_MapError(
            FSpSetCatInfo(temp.spec, false, old.invisible && !old.isFolder, true, type, creator));
    }
    if (err == noErr && old.isFolder) {
        // Only an empty folder gives way, and only once the new contents are safely written.
        err = HFS_MapError(FSpDelete(target->spec));
    }
    if (err == noErr) {
        err = HFS_MapError(FSpExchangeByRename(temp.spec, target->spec));
        if (err != noErr && old.isFolder) {
            (void)FSpDirCreate(target->spec);
        }
    }
    if (err != noErr) {
        (void)FSpDelete(temp.spec);
    }
    return err;
}

void defaultCodes(const char* name, Handle h, OSType* type, OSType* creator, FileInfo* record) {
    if (ChunkFile_IsContainerHandle(h)) {
        record->folder = 1;
        record->container = 1;
        *type = *type != 0 ? *type : FourCharCodeOf("CHNK");
        *creator = *creator != 0 ? *creator : FourCharCodeOf("CHNK");
    }
    if (*type == 0 || *creator == 0) {
        TypeMapRow row;
        TypeMap_Lookup(TypeMap_Current(), name, *type, &row);
        *type = *type != 0 ? *type : row.type;
        *creator = *creator != 0 ? *creator : row.creator;
    }
}

OSStatus writeThroughStream(FileArg folder, FileArg name, bool append, Handle h) {
    ByteStream* stream = nullptr;
    if (OSStatus err = File_OpenStream(folder, name, true, &stream); err != noErr) {
        return err;
    }
    std::uint32_t before = 0;
    OSStatus err = ByteStream_GetSize(stream, &before);
    const std::uint32_t at = append ? before : 0;
    const std::uint32_t count = std::uint32_t(Handle_GetSize(h));
    if (err == noErr && std::uint64_t(at) + count > 0xFFFFFFFFu) {
        err = kFileErrEOF;
    }
    if (err == noErr) {
        err = ByteStream_SetSize(stream, at + count);
    }
    if (err == noErr) {
        err = stream->ops.setPos(stream, at);
    }
    if (err == noErr) {
        err = ByteStream_Write(stream, count, *h);
    }
    if (err != noErr) {
        (void)ByteStream_SetSize(stream, append ? before : 0);
    }
    return ByteStream_FlushAndClose(stream, err);
}

} // namespace

OSStatus File_WriteHandleEx(FileArg folder, FileArg name, bool replace, bool append, OSType type,
                            OSType creator, Handle h) {
    if (h == nullptr) {
        return kLibErrBadArgument;
    }
    FileInfo found;
    OSStatus lookup = File_GetInfo(folder, name, &found, false);
    if (lookup != noErr && lookup != kFileErrNotFound) {
        return lookup;
    }
    const bool exists = lookup == noErr;
    if (exists && !replace && !append) {
        return kFileErrExists;
    }
    if (exists) {
        WorkRef work;
        if (OSStatus err = File_ResolvePair(folder, name, &work.ref); err != noErr) {
            return err;
        }
        const bool onDisk = work.ref->memoryStream == nullptr && !insideContainer(work.ref);
        if (onDisk && (!append || found.folder)) {
            CatInfo cat;
            if (OSErr err = FSpGetCatInfo(work.ref->spec, &cat); err != noErr) {
                return HFS_MapError(err);
            }
            if (!found.writable) {
                return kFileErrLocked;
            }
            FileInfo record{};
            std::strcpy(record.name, found.name);
            defaultCodes(found.name, h, &type, &creator, &record);
            if (ByteStream* open = FileStream_Find(cat.device, cat.inode)) {
                releaseCachedStreams(open);
            }
            return replaceByRename(work.ref, cat, type, creator, h);
        }
        if (!found.folder) {
            return writeThroughStream(folder, name, append, h);
        }
        if (OSStatus err = File_Delete(folder, name); err != noErr) {
            return err;
        }
    }
    // Create the item in the folder that the pair's last step names.
    WorkRef parent;
    std::string leaf;
    if (isPathText(name)) {
        std::string prefix;
        splitLeaf(reinterpret_cast<const char*>(name), &prefix, &leaf);
        if (OSStatus err = FileRef_Resolve(gCurrent, folder, &parent.ref); err != noErr) {
            return err;
        }
        if (!prefix.empty()) {
            if (OSStatus err = FileRef_ApplyPath(parent.ref, prefix.c_str()); err != noErr) {
                return err;
            }
        }
    } else if (isPathText(folder) && name == kFileArgNone) {
        std::string prefix;
        splitLeaf(reinterpret_cast<const char*>(folder), &prefix, &leaf);
        if (OSStatus err = FileRef_Resolve(gCurrent, FileArg_Path(prefix.c_str()), &parent.ref);
            err != noErr) {
            return err;
        }
    } else {
        return kFileErrNotFound;
    }
    if (leaf.empty() || leaf.size() > 255) {
        return kFileErrBadName;
    }
    FileInfo record{};
    std::memcpy(record.name, leaf.c_str(), leaf.size() + 1);
    record.readable = 1;
    record.writable = 1;
    defaultCodes(record.name, h, &type, &creator, &record);
    record.type = type;
    record.creator = creator;
    FileRef_Register(parent.ref);
    FileRef parentRef = parent.ref;
    parent.ref = nullptr;
    OSStatus err = File_Create(FileArg_Ref(parentRef), record);
    if (err == noErr) {
        err = writeThroughStream(FileArg_Ref(parentRef), FileArg_Path(record.name), false, h);
        if (err != noErr) {
            (void)File_Delete(FileArg_Ref(parentRef), FileArg_Path(record.name));
        }
    }
    FileRef_Dispose(parentRef);
    return err;
}

OSStatus File_WriteHandle(FileArg folder, FileArg name, bool replace, OSType type, OSType creator,
                          Handle h) {
    return File_WriteHandleEx(folder, name, replace, false, type, creator, h);
}

OSStatus File_AppendHandle(FileArg folder, FileArg name, OSType type, OSType creator, Handle h) {
    return File_WriteHandleEx(folder, name, false, true, type, creator, h);
}

OSStatus File_OpenMemoryArchive(Handle h, bool writable, FileRef* ref) {
    *ref = nullptr;
    ByteStream* stream = nullptr;
    if (OSStatus err = ByteStream_OpenHandle(h, writable, &stream); err != noErr) {
        return err;
    }
    if (Handle_GetSize(h) == 0) {
        if (OSStatus err = ChunkFile_Format(stream, kChunkDefaultSlots); err != noErr) {
            ByteStream_Close(stream);
            return err;
        }
    }
    FileRef archive = FileRef_New();
    if (archive == nullptr) {
        ByteStream_Close(stream);
        return kLibErrNoMemory;
    }
    archive->memoryStream = stream;
    FileRef_Register(archive);
    *ref = archive;
    return noErr;
}
