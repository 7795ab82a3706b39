#include "FolderWalk.h"

#include "ChunkFile.h"
#include "FileApi.h"
#include "FileStatus.h"
#include "HfsBackend.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr std::uint32_t kCopyPiece = 32768;

std::vector<std::uint8_t>& copyBuffer() {
    static std::vector<std::uint8_t> buffer;
    return buffer;
}

struct WalkState {
    FileArg root;
    WalkCallback callback;
    void* refcon;
    std::uint32_t flags;
    std::vector<ItemIDs> stack;     // folders being walked below the root
    std::vector<ItemIDs> ancestors; // the same, with the root itself
    std::string path;
    std::uint32_t counter = 0;
    std::uint32_t total = 0;
};

bool recognize(const WalkState& state) {
    return (state.flags & kWalkContainersAsFiles) == 0;
}

bool isContainerPlace(FileRef ref) {
    return ref->memoryStream != nullptr || !ref->innerNames.empty() || HFS_IsFile(ref);
}

// One item's information, its identity and whether it is a symbolic link; -7203 once it is gone.
OSStatus itemInfo(const WalkState& state, FileRef folder, ByteStream* container,
                  const std::string& name, FileInfo* info, ItemIDs* ids, bool* link) {
    *link = false;
    *ids = {};
    if (container != nullptr) {
        return ChunkFile_GetEntryInfo(container, nullptr, &name, info, folder);
    }
    FileRefRecord item;
    item.spec = HFS_ChildSpec(folder->spec, name);
    CatInfo cat;
    if (OSErr err = FSpGetCatInfo(item.spec, &cat); err != noErr) {
        return HFS_MapError(err);
    }
    *link = cat.isLink;
    ids->id = cat.inode;
    ids->volume = cat.device;
    return HFS_GetInfo(&item, info, recognize(state));
}

std::uint32_t percentOf(const WalkState& state) {
    return state.total == 0 ? 0 : std::uint32_t(std::uint64_t(state.counter) * 100 / state.total);
}

OSStatus listNames(FileRef folder, ByteStream** container, std::vector<std::string>* names) {
    *container = nullptr;
    if (isContainerPlace(folder)) {
        if (OSStatus err = ChunkFile_OpenPath(folder, false, false, container, nullptr);
            err != noErr) {
            return err;
        }
        return ChunkFile_EntryNames(*container, names);
    }
    return HFS_MapError(FSpListFolder(folder->spec, names));
}

OSStatus walkFolder(WalkState& state, FileRef folder);

OSStatus descend(WalkState& state, FileRef folder, ByteStream* container, const std::string& name,
                 const FileInfo& info, const ItemIDs& ids) {
    const std::size_t pathLength = state.path.size();
    state.path += info.name;
    state.path += '/';
    const bool onDisk = container == nullptr;
    state.stack.push_back(ids);
    state.ancestors.push_back(ids);
    FSSpec saved = folder->spec;
    if (onDisk) {
        folder->spec = HFS_ChildSpec(folder->spec, name);
    } else {
        FileRef_AppendInnerName(folder, name);
    }
    OSStatus err = walkFolder(state, folder);
    if (onDisk) {
        folder->spec = saved;
    } else {
        FileRef_DropInnerName(folder, nullptr);
    }
    state.stack.pop_back();
    state.ancestors.pop_back();
    state.path.resize(pathLength);
    return err;
}

// One item of a level: its callback, and its own level when it is a folder to enter. An item
// that has gone by the time it is read is passed over (gone is set).
OSStatus visitItem(WalkState& state, FileRef folder, ByteStream* container, const std::string& name,
                   std::uint32_t depth, bool* gone) {
    FileInfo info;
    ItemIDs ids;
    bool link = false;
    auto read = [&] {
        OSStatus err = itemInfo(state, folder, container, name, &info, &ids, &link);
        *gone = err == kFileErrNotFound;
        return *gone ? noErr : err;
    };
    auto report = [&] {
        return state.callback(state.root, state.path.c_str(), info, percentOf(state), depth + 1,
                              state.refcon);
    };
    OSStatus err = read();
    if (err == noErr && !*gone && !(state.flags & kWalkChildrenFirst)) {
        err = report();
        if (err == noErr) {
            err = read(); // the callback may have changed or removed the item
        }
    }
    if (err != noErr || *gone) {
        return err;
    }
    bool enter = info.folder && (state.flags & kWalkDescend) &&
                 !(info.container && !recognize(state)) && !link;
    if (enter && container == nullptr) {
        enter =
            std::find(state.ancestors.begin(), state.ancestors.end(), ids) == state.ancestors.end();
    }
    if (enter) {
        err = descend(state, folder, container, name, info, ids);
    }
    if (err == noErr && (state.flags & kWalkChildrenFirst)) {
        err = report();
    }
    return err;
}

OSStatus walkFolder(WalkState& state, FileRef folder) {
    ByteStream* container = nullptr;
    std::vector<std::string> names;
    OSStatus err = listNames(folder, &container, &names);
    if (err == noErr && (state.flags & kWalkChildrenFirst)) {
        std::reverse(names.begin(), names.end());
    }
    const std::uint32_t depth = std::uint32_t(state.stack.size());
    // The names are taken once, so a callback that removes or adds items does not shift the
    // walk; an item that has gone by the time it is reached is passed over.
    for (std::size_t i = 0; err == noErr && i < names.size(); ++i) {
        bool gone = false;
        err = visitItem(state, folder, container, names[i], depth, &gone);
        if (!gone && err == noErr && depth <= 1) {
            ++state.counter;
        }
    }
    ByteStream_Close(container);
    return err;
}

OSStatus countTotal(WalkState& state, FileRef root) {
    ByteStream* container = nullptr;
    std::vector<std::string> names;
    OSStatus err = listNames(root, &container, &names);
    for (std::size_t i = 0; err == noErr && i < names.size(); ++i) {
        FileInfo info;
        ItemIDs ids;
        bool link = false;
        err = itemInfo(state, root, container, names[i], &info, &ids, &link);
        if (err == noErr) {
            state.total += info.folder ? info.size + 1 : 1;
        }
    }
    ByteStream_Close(container);
    return err;
}

} // namespace

OSStatus File_Walk(FileArg root, WalkCallback callback, void* refcon, std::uint32_t flags) {
    FileRef current = File_CurrentFolder();
    if (current == nullptr || callback == nullptr) {
        return kLibErrBadArgument;
    }
    FileRef saved = FileRef_Copy(current);
    FileRef rootRef = nullptr;
    if (saved == nullptr) {
        return kLibErrNoMemory;
    }
    FileRef_Register(saved);
    OSStatus err = File_ResolvePair(root, kFileArgNone, &rootRef);
    WalkState state{};
    FileRef walker = nullptr;
    if (err == noErr) {
        FileRef_Register(rootRef);
        state.root = FileArg_Ref(rootRef);
        state.callback = callback;
        state.refcon = refcon;
        state.flags = flags;
        FileInfo info;
        err = File_GetInfo(state.root, kFileArgNone, &info, recognize(state));
        const bool container = info.container != 0;
        if (err == noErr && !(container && !recognize(state))) {
            err = callback(state.root, "", info, 0, 0, refcon);
        }
        if (err == noErr && info.folder && !(container && !recognize(state))) {
            walker = FileRef_Copy(rootRef);
            err = walker == nullptr ? kLibErrNoMemory : countTotal(state, rootRef);
            ItemIDs rootIDs;
            if (err == noErr && !isContainerPlace(walker) &&
                HFS_GetItemIDs(walker, &rootIDs) == noErr) {
                state.ancestors.push_back(rootIDs);
            }
            if (err == noErr) {
                err = walkFolder(state, walker);
            }
        }
    }
    FileRef_Free(walker);
    FileRef_Dispose(rootRef);
    std::vector<std::uint8_t>().swap(copyBuffer());
    (void)FileRef_Resolve(current, FileArg_Ref(saved), nullptr);
    FileRef_Dispose(saved);
    return err;
}

namespace {

OSStatus copyBytes(ByteStream* from, ByteStream* to, std::uint32_t size) {
    std::vector<std::uint8_t>& buffer = copyBuffer();
    OSStatus err = ByteStream_SetSize(to, size);
    err = err != noErr ? err : from->ops.setPos(from, 0);
    err = err != noErr ? err : to->ops.setPos(to, 0);
    for (std::uint32_t done = 0; err == noErr && done < size;) {
        const std::uint32_t piece = std::min<std::uint32_t>(size - done, kCopyPiece);
        err = ByteStream_Read(from, piece, buffer.data());
        if (err == noErr) {
            err = ByteStream_Write(to, piece, buffer.data());
        }
        done += piece;
    }
    return err;
}

} // namespace

OSStatus File_CopyCallback(FileArg root, const char* relativePath, const FileInfo& info,
                           std::uint32_t, std::uint32_t depth, void* refcon) {
    const FileArg destination = reinterpret_cast<FileArg>(refcon);
    if (depth == 0 && info.folder) {
        return noErr; // the destination itself stands for the root folder
    }
    if (copyBuffer().empty()) {
        copyBuffer().resize(kCopyPiece);
    }
    // The folder inside the destination at the item's relative path.
    FileRef target = nullptr;
    OSStatus err = File_MakeRef(destination, FileArg_Path(relativePath), &target);
    if (err != noErr) {
        return err;
    }
    const std::string source = std::string(relativePath) + info.name;
    err = File_Create(FileArg_Ref(target), info);
    if (err == noErr && !info.folder && info.size != 0) {
        ByteStream* from = nullptr;
        ByteStream* to = nullptr;
        err = depth == 0 ? File_OpenStream(root, kFileArgNone, false, &from)
                         : File_OpenStream(root, FileArg_Path(source.c_str()), false, &from);
        if (err == noErr) {
            err = File_OpenStream(FileArg_Ref(target), FileArg_Path(info.name), true, &to);
        }
        if (err == noErr) {
            err = copyBytes(from, to, info.size);
        }
        if (to != nullptr) {
            err = ByteStream_FlushAndClose(to, err);
        }
        ByteStream_Close(from);
    }
    File_DisposeRef(FileArg_Ref(target));
    return err;
}
