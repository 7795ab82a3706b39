#include "ChunkFile.h"

#include "FileStatus.h"
#include "HfsBackend.h"
#include "TypeMap.h"
#include "core/FormatConversion.h"
#include "core/Memory.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

constexpr std::uint32_t kPieceSize = 32768;
// The whole table lives in memory; a table larger than this is not a container of ours.
constexpr std::uint64_t kMaxTableBytes = 64u << 20;

std::uint32_t be32(const std::uint8_t* p) {
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) |
           std::uint32_t(p[3]);
}

void putBe32(std::uint8_t* p, std::uint32_t v) {
    p[0] = std::uint8_t(v >> 24);
    p[1] = std::uint8_t(v >> 16);
    p[2] = std::uint8_t(v >> 8);
    p[3] = std::uint8_t(v);
}

std::uint32_t headerField(const ByteStream* s, std::uint32_t offset) {
    return be32(s->header.data() + offset);
}
std::uint32_t tableOffset(const ByteStream* s) {
    return headerField(s, 8);
}
std::uint32_t entrySize(const ByteStream* s) {
    return headerField(s, 12);
}
std::uint32_t entryCount(const ByteStream* s) {
    return headerField(s, 16);
}

std::uint8_t* slotAt(ByteStream* s, std::uint32_t index) {
    return s->table.data() + std::size_t(index) * entrySize(s);
}

std::string slotName(const std::uint8_t* slot) {
    std::size_t length = 0;
    while (length < kChunkNameMax && slot[length] != 0) {
        ++length;
    }
    return std::string(reinterpret_cast<const char*>(slot), length);
}

bool slotUsed(const std::uint8_t* slot) {
    return slot[0] != 0;
}

std::string cutName(const std::string& name) {
    return name.substr(0, kChunkNameMax);
}

void setSlotName(std::uint8_t* slot, const std::string& name) {
    std::memset(slot, 0, 64);
    std::string cut = cutName(name);
    std::memcpy(slot, cut.data(), cut.size());
}

OSStatus readAt(ByteStream* s, std::uint32_t offset, void* destination, std::uint32_t count) {
    if (OSStatus err = s->ops.setPos(s, offset); err != noErr) {
        return err;
    }
    return ByteStream_Read(s, count, destination);
}

OSStatus writeAt(ByteStream* s, std::uint32_t offset, const void* source, std::uint32_t count) {
    if (OSStatus err = s->ops.setPos(s, offset); err != noErr) {
        return err;
    }
    return ByteStream_Write(s, count, source);
}

// Restores the saved position on every way out; a failure to restore counts only when the
// operation itself succeeded.
class PositionGuard {
public:
    explicit PositionGuard(ByteStream* s) { ByteStream_SavePos(s, &mark_); }
    OSStatus finish(OSStatus status) {
        OSStatus restored = ByteStream_RestorePos(mark_);
        done_ = true;
        return status != noErr ? status : restored;
    }
    ~PositionGuard() {
        if (!done_) {
            (void)ByteStream_RestorePos(mark_);
        }
    }

private:
    StreamMark mark_;
    bool done_ = false;
};

OSStatus zeroRange(ByteStream* s, std::uint32_t from, std::uint32_t count) {
    if (count == 0) {
        return noErr;
    }
    std::vector<std::uint8_t> zeros(std::min(count, kPieceSize), 0);
    while (count > 0) {
        std::uint32_t piece = std::min<std::uint32_t>(count, std::uint32_t(zeros.size()));
        if (OSStatus err = writeAt(s, from, zeros.data(), piece); err != noErr) {
            return err;
        }
        from += piece;
        count -= piece;
    }
    return noErr;
}

OSStatus copyRange(ByteStream* s, std::uint32_t from, std::uint32_t to, std::uint32_t count,
                   std::uint32_t bufferSize) {
    std::vector<std::uint8_t> buffer(std::max<std::uint32_t>(1, bufferSize));
    while (count > 0) {
        std::uint32_t piece = std::min<std::uint32_t>(count, std::uint32_t(buffer.size()));
        if (OSStatus err = readAt(s, from, buffer.data(), piece); err != noErr) {
            return err;
        }
        if (OSStatus err = writeAt(s, to, buffer.data(), piece); err != noErr) {
            return err;
        }
        from += piece;
        to += piece;
        count -= piece;
    }
    return noErr;
}

OSStatus writeSlot(ByteStream* s, std::uint32_t index) {
    return writeAt(s, tableOffset(s) + index * entrySize(s), slotAt(s, index), entrySize(s));
}

OSStatus writeHeader(ByteStream* s) {
    return writeAt(s, 0, s->header.data(), std::uint32_t(s->header.size()));
}

bool findSlot(ByteStream* s, const std::string& name, std::uint32_t* index) {
    const std::string wanted = cutName(name);
    for (std::uint32_t i = 0; i < entryCount(s); ++i) {
        if (slotName(slotAt(s, i)) == wanted) {
            *index = i;
            return true;
        }
    }
    return false;
}

ChunkEntry entryOf(const std::uint8_t* slot) {
    ChunkEntry entry{};
    std::memcpy(entry.name, slot, 64);
    entry.name[63] = 0;
    entry.flags = be32(slot + 64);
    entry.dataOffset = be32(slot + 68);
    entry.dataSize = be32(slot + 72);
    entry.type = be32(slot + 76);
    return entry;
}

OSStatus decodeName(const char* escaped, std::string* name) {
    return Path_UnescapeName(name, escaped, 255);
}

// Whether a container inside the stream would be nested deeper than any container may be.
bool nestedTooDeep(const ByteStream* parent) {
    std::uint32_t depth = 2; // the new container's, with the parent at the outermost level
    for (const ByteStream* s = parent; s->parent != nullptr; s = s->parent) {
        if (++depth > kChunkMaxDepth) {
            return true;
        }
    }
    return depth > kChunkMaxDepth;
}

// A chunk stream on a slot; the caller's holder of the parent passes to it.
ByteStream* newChunkStream(ByteStream* parent, std::uint32_t index) {
    auto* s = new (std::nothrow) ByteStream;
    if (s == nullptr) {
        return nullptr;
    }
    s->parent = parent;
    s->entryIndex = index;
    s->size = be32(slotAt(parent, index) + 72);
    s->writable = parent->writable;
    s->ops = kChunkStreamOps;
    s->holders = 1;
    ByteStream_Link(s);
    return s;
}

ByteStream* findChunkStream(ByteStream* parent, std::uint32_t index) {
    for (ByteStream* s = ByteStream_First(); s != nullptr; s = s->next) {
        if (s->parent == parent && s->entryIndex == index) {
            return s;
        }
    }
    return nullptr;
}

std::uint32_t usedCount(ByteStream* s) {
    std::uint32_t used = 0;
    for (std::uint32_t i = 0; i < entryCount(s); ++i) {
        used += slotUsed(slotAt(s, i)) ? 1 : 0;
    }
    return used;
}

// An entry's chunk stream, shared when one is open, loaded as a container; the parent gains a
// holder only for a new stream.
OSStatus openNested(ByteStream* parent, const std::string& name, ByteStream** out) {
    *out = ChunkStream_Find(parent, name);
    if (*out != nullptr) {
        ByteStream_AddRef(*out, 1);
    } else {
        ByteStream_AddRef(parent, 1);
        if (OSStatus err = ChunkStream_Init(parent, out, name, false, true); err != noErr) {
            ByteStream_AddRef(parent, -1);
            return err;
        }
    }
    if (OSStatus err = ChunkFile_Ensure(*out); err != noErr) {
        ByteStream_Close(*out);
        *out = nullptr;
        return err;
    }
    return noErr;
}

// Moves count bytes between the entry's position and its region in the parent, looking the
// region up afresh (it may have moved), with the parent's position kept as it was.
template <typename Move> OSStatus throughParent(ByteStream* s, std::uint32_t count, Move move) {
    ByteStream* parent = s->parent;
    PositionGuard guard(parent);
    const std::uint64_t at = std::uint64_t(be32(slotAt(parent, s->entryIndex) + 68)) + s->position;
    if (at + count > 0xFFFFFFFFu) {
        return guard.finish(kFileErrEOF);
    }
    OSStatus err = move(parent, std::uint32_t(at));
    if (err == noErr) {
        s->position += count;
    }
    return guard.finish(err);
}

OSStatus chunkRead(ByteStream* s, std::uint32_t count, void* destination) {
    if (std::uint64_t(s->position) + count > s->size) {
        return kFileErrEOF;
    }
    return throughParent(s, count, [&](ByteStream* parent, std::uint32_t at) {
        return readAt(parent, at, destination, count);
    });
}

OSStatus chunkSetSize(ByteStream* s, std::uint32_t size) {
    ByteStream* parent = s->parent;
    std::uint8_t* slot = slotAt(parent, s->entryIndex);
    std::uint32_t newOffset = 0;
    PositionGuard guard(parent);
    OSStatus err =
        ChunkFile_ResizeRegion(parent, be32(slot + 68), be32(slot + 72), size, &newOffset);
    if (err != noErr) {
        return guard.finish(err);
    }
    putBe32(slot + 68, newOffset);
    putBe32(slot + 72, size);
    if (OSStatus werr = writeSlot(parent, s->entryIndex); werr != noErr) {
        return guard.finish(werr);
    }
    s->size = size;
    if (s->position > size) {
        s->position = size;
    }
    return guard.finish(noErr);
}

OSStatus chunkWrite(ByteStream* s, std::uint32_t count, const void* source) {
    if (!s->writable) {
        return kFileErrLocked;
    }
    const std::uint64_t end = std::uint64_t(s->position) + count;
    if (end > 0xFFFFFFFFu) {
        return kFileErrEOF;
    }
    if (end > s->size) {
        if (OSStatus err = chunkSetSize(s, std::uint32_t(end)); err != noErr) {
            return err;
        }
    }
    OSStatus err = throughParent(s, count, [&](ByteStream* parent, std::uint32_t at) {
        return writeAt(parent, at, source, count);
    });
    s->size = std::max(s->size, s->position);
    return err;
}

OSStatus chunkGetSize(ByteStream* s, std::uint32_t* size) {
    *size = s->size;
    return noErr;
}

OSStatus chunkGetPos(ByteStream* s, std::uint32_t* position) {
    *position = s->position;
    return noErr;
}

OSStatus chunkSetPos(ByteStream* s, std::uint32_t position) {
    if (position > s->size) {
        return kFileErrEOF;
    }
    s->position = position;
    return noErr;
}

} // namespace

const ByteStreamOps kChunkStreamOps = {chunkRead,    chunkWrite,  chunkGetSize,
                                       chunkSetSize, chunkGetPos, chunkSetPos};

bool ChunkFile_IsContainerImage(const std::uint8_t* p, std::uint64_t length, std::uint32_t* count) {
    if (length < kChunkHeaderSize || std::memcmp(p, "CHNK", 4) != 0) {
        return false;
    }
    const std::uint64_t header = be32(p + 4), table = be32(p + 8), stride = be32(p + 12),
                        slots = be32(p + 16);
    if (header < kChunkHeaderSize || header > length || table < header ||
        stride < kChunkEntrySize || slots < 1 || stride * slots > kMaxTableBytes ||
        table + stride * slots > length) {
        return false;
    }
    if (count != nullptr) {
        *count = std::uint32_t(slots);
    }
    return true;
}

void ChunkFile_Unload(ByteStream* stream) {
    stream->containerLoaded = false;
    std::vector<std::uint8_t>().swap(stream->header);
    std::vector<std::uint8_t>().swap(stream->table);
}

OSStatus ChunkFile_Load(ByteStream* stream) {
    PositionGuard guard(stream);
    ChunkFile_Unload(stream);
    std::uint32_t size = 0;
    std::uint8_t first[kChunkHeaderSize];
    if (OSStatus err = ByteStream_GetSize(stream, &size); err != noErr) {
        return guard.finish(err);
    }
    if (size < kChunkHeaderSize) {
        return guard.finish(kFileErrBadContainer);
    }
    if (OSStatus err = readAt(stream, 0, first, kChunkHeaderSize); err != noErr) {
        return guard.finish(err);
    }
    if (!ChunkFile_IsContainerImage(first, size, nullptr)) {
        return guard.finish(kFileErrBadContainer);
    }
    std::vector<std::uint8_t> header(be32(first + 4));
    std::vector<std::uint8_t> table(std::size_t(be32(first + 12)) * be32(first + 16));
    OSStatus err = readAt(stream, 0, header.data(), std::uint32_t(header.size()));
    if (err == noErr) {
        err = readAt(stream, be32(first + 8), table.data(), std::uint32_t(table.size()));
    }
    if (err != noErr) {
        return guard.finish(err);
    }
    // Every used entry's region lies inside the container, and no two names are equal.
    const std::uint32_t stride = be32(first + 12);
    std::vector<std::string> names;
    for (std::size_t at = 0; at < table.size(); at += stride) {
        const std::uint8_t* slot = table.data() + at;
        if (!slotUsed(slot)) {
            continue;
        }
        const std::uint64_t offset = be32(slot + 68), bytes = be32(slot + 72);
        if (offset + bytes > size || (bytes != 0 && offset < header.size())) {
            return guard.finish(kFileErrBadContainer);
        }
        names.push_back(slotName(slot));
    }
    std::sort(names.begin(), names.end());
    if (std::adjacent_find(names.begin(), names.end()) != names.end()) {
        return guard.finish(kFileErrBadContainer);
    }
    stream->header = std::move(header);
    stream->table = std::move(table);
    stream->containerLoaded = true;
    return guard.finish(noErr);
}

OSStatus ChunkFile_Ensure(ByteStream* stream) {
    return stream->containerLoaded ? noErr : ChunkFile_Load(stream);
}

OSStatus ChunkFile_Format(ByteStream* stream, std::uint32_t slots) {
    PositionGuard guard(stream);
    std::uint32_t size = 0;
    if (OSStatus err = ByteStream_GetSize(stream, &size); err != noErr || size != 0) {
        return guard.finish(err != noErr ? err : kFileErrBadContainer);
    }
    if (slots < 1 || slots > 1000) {
        slots = kChunkDefaultSlots;
    }
    std::vector<std::uint8_t> image(kChunkHeaderSize + std::size_t(kChunkEntrySize) * slots, 0);
    std::memcpy(image.data(), "CHNK", 4);
    putBe32(image.data() + 4, kChunkHeaderSize);
    putBe32(image.data() + 8, kChunkHeaderSize);
    putBe32(image.data() + 12, kChunkEntrySize);
    putBe32(image.data() + 16, slots);
    OSStatus err = ByteStream_SetSize(stream, std::uint32_t(image.size()));
    if (err == noErr) {
        err = writeAt(stream, 0, image.data(), std::uint32_t(image.size()));
    }
    return guard.finish(err);
}

bool ChunkFile_IsContainerFile(FileRef ref, std::uint32_t* count) {
    ByteStream* stream = nullptr;
    if (FileStream_Open(ref, false, &stream) != noErr) {
        return false;
    }
    bool valid = false;
    {
        PositionGuard guard(stream);
        std::uint8_t first[kChunkHeaderSize];
        if (stream->size >= kChunkHeaderSize && readAt(stream, 0, first, sizeof first) == noErr) {
            valid = ChunkFile_IsContainerImage(first, stream->size, count);
        }
        guard.finish(noErr);
    }
    ByteStream_Close(stream);
    return valid;
}

bool ChunkFile_IsContainerHandle(Handle h) {
    return h != nullptr && Handle_GetSize(h) >= std::int32_t(kChunkHeaderSize) &&
           ChunkFile_IsContainerImage(reinterpret_cast<const std::uint8_t*>(*h),
                                      std::uint32_t(Handle_GetSize(h)), nullptr);
}

bool ChunkFile_FindEntry(ByteStream* stream, const std::string& name, std::uint32_t* index,
                         ChunkEntry* entry) {
    std::uint32_t at = 0;
    if (ChunkFile_Ensure(stream) != noErr || !findSlot(stream, name, &at)) {
        return false;
    }
    if (index != nullptr) {
        *index = at;
    }
    if (entry != nullptr) {
        *entry = entryOf(slotAt(stream, at));
    }
    return true;
}

OSStatus ChunkFile_ResizeRegion(ByteStream* stream, std::uint32_t offset, std::uint32_t oldSize,
                                std::uint32_t newSize, std::uint32_t* newOffset) {
    *newOffset = newSize == 0 ? 0 : offset;
    if (offset == 0 && oldSize != 0) {
        return kFileErrBadContainer;
    }
    if (newSize == oldSize) {
        return noErr;
    }
    std::uint32_t end = 0;
    if (OSStatus err = ByteStream_GetSize(stream, &end); err != noErr) {
        return err;
    }
    if (offset != 0 && std::uint64_t(offset) + oldSize == end) {
        // The last region grows or shrinks in place.
        if (std::uint64_t(offset) + newSize > 0xFFFFFFFFu) {
            return kFileErrEOF;
        }
        if (OSStatus err = ByteStream_SetSize(stream, offset + newSize); err != noErr) {
            return err;
        }
        return newSize > oldSize ? zeroRange(stream, offset + oldSize, newSize - oldSize) : noErr;
    }
    if (newSize < oldSize) {
        // The tail becomes a hole; its old bytes are cleared so they cannot be read back.
        return zeroRange(stream, offset + newSize, oldSize - newSize);
    }
    if (std::uint64_t(end) + newSize > 0xFFFFFFFFu) {
        return kFileErrEOF;
    }
    const std::uint32_t buffer = std::min(newSize, kPieceSize);
    OSStatus err = ByteStream_SetSize(stream, end + newSize);
    if (err == noErr) {
        err = copyRange(stream, offset, end, oldSize, buffer);
    }
    if (err == noErr) {
        err = zeroRange(stream, end + oldSize, newSize - oldSize);
    }
    if (err == noErr) {
        err = zeroRange(stream, offset, oldSize); // the old place stays a hole of zeros
    }
    if (err == noErr) {
        *newOffset = end;
    }
    return err;
}

namespace {

OSStatus doubleTable(ByteStream* s, std::uint32_t* freeSlot) {
    const std::uint32_t count = entryCount(s);
    const std::uint64_t oldBytes = std::uint64_t(entrySize(s)) * count;
    if (count > 0x7FFFFFFF || oldBytes * 2 > kMaxTableBytes) {
        return kFileErrFolderFull;
    }
    std::uint32_t newOffset = 0;
    if (OSStatus err = ChunkFile_ResizeRegion(s, tableOffset(s), std::uint32_t(oldBytes),
                                              std::uint32_t(oldBytes * 2), &newOffset);
        err != noErr) {
        return err;
    }
    putBe32(s->header.data() + 8, newOffset);
    if (OSStatus err = writeHeader(s); err != noErr) {
        return err;
    }
    s->table.resize(std::size_t(oldBytes * 2), 0);
    if (OSStatus err = writeAt(s, newOffset, s->table.data(), std::uint32_t(s->table.size()));
        err != noErr) {
        return err;
    }
    putBe32(s->header.data() + 16, count * 2);
    if (OSStatus err = writeHeader(s); err != noErr) {
        return err;
    }
    *freeSlot = count;
    return noErr;
}

} // namespace

OSStatus ChunkFile_CreateEntry(ByteStream* stream, const FileInfo& info) {
    PositionGuard guard(stream);
    std::string name;
    if (OSStatus err = ChunkFile_Ensure(stream); err != noErr) {
        return guard.finish(err);
    }
    if (decodeName(info.name, &name) != noErr) {
        return guard.finish(kFileErrBadName);
    }
    std::uint32_t index = 0;
    if (findSlot(stream, name, &index)) {
        return guard.finish(kFileErrExists);
    }
    if (name.empty()) {
        return guard.finish(kFileErrBadName);
    }
    if (info.folder && nestedTooDeep(stream)) {
        return guard.finish(kFileErrBadContainer);
    }
    bool found = false;
    for (std::uint32_t i = 0; i < entryCount(stream) && !found; ++i) {
        if (!slotUsed(slotAt(stream, i))) {
            index = i;
            found = true;
        }
    }
    if (!found) {
        if (OSStatus err = doubleTable(stream, &index); err != noErr) {
            return guard.finish(err);
        }
    }
    std::uint8_t* slot = slotAt(stream, index);
    std::memset(slot, 0, entrySize(stream));
    setSlotName(slot, name);
    std::uint32_t flags =
        (info.readable ? kChunkFlagReadable : 0) | (info.writable ? kChunkFlagWritable : 0) |
        (info.folder ? kChunkFlagFolder : 0) | (info.invisible ? kChunkFlagInvisible : 0);
    putBe32(slot + 64, flags);
    putBe32(slot + 76, info.folder ? 0 : info.type);
    if (OSStatus err = writeSlot(stream, index); err != noErr) {
        std::memset(slot, 0, entrySize(stream));
        return guard.finish(err);
    }
    if (info.folder) {
        ByteStream_AddRef(stream, 1);
        ByteStream* nested = newChunkStream(stream, index);
        if (nested == nullptr) {
            ByteStream_AddRef(stream, -1);
            return guard.finish(kLibErrNoMemory);
        }
        nested->writable = 1;
        OSStatus err = ChunkFile_Format(nested, info.size);
        OSStatus closed = ByteStream_Close(nested);
        if (err != noErr || closed != noErr) {
            return guard.finish(err != noErr ? err : closed);
        }
    }
    return guard.finish(noErr);
}

OSStatus ChunkFile_DeleteEntry(ByteStream* stream, const char* escapedName) {
    PositionGuard guard(stream);
    std::string name;
    if (decodeName(escapedName, &name) != noErr) {
        return guard.finish(kFileErrBadName);
    }
    if (OSStatus err = ChunkFile_Ensure(stream); err != noErr) {
        return guard.finish(err);
    }
    std::uint32_t index = 0;
    if (name.empty() || !findSlot(stream, name, &index)) {
        return guard.finish(kFileErrNotFound);
    }
    if (findChunkStream(stream, index) != nullptr) {
        return guard.finish(kFileErrBusy);
    }
    std::uint8_t* slot = slotAt(stream, index);
    const std::uint32_t offset = be32(slot + 68), size = be32(slot + 72);
    std::memset(slot, 0, entrySize(stream));
    if (OSStatus err = writeSlot(stream, index); err != noErr) {
        return guard.finish(err);
    }
    std::uint32_t unused = 0;
    return guard.finish(ChunkFile_ResizeRegion(stream, offset, size, 0, &unused));
}

OSStatus ChunkFile_SetEntryInfo(ByteStream* stream, const char* escapedName, const FileInfo& info) {
    PositionGuard guard(stream);
    std::string oldName, newName;
    if (decodeName(escapedName, &oldName) != noErr || decodeName(info.name, &newName) != noErr ||
        newName.empty()) {
        return guard.finish(kFileErrBadName);
    }
    if (OSStatus err = ChunkFile_Ensure(stream); err != noErr) {
        return guard.finish(err);
    }
    std::uint32_t index = 0, other = 0;
    if (oldName.empty() || !findSlot(stream, oldName, &index)) {
        return guard.finish(kFileErrNotFound);
    }
    if (cutName(newName) != cutName(oldName) && findSlot(stream, newName, &other)) {
        return guard.finish(kFileErrExists);
    }
    std::vector<std::uint8_t> slot(slotAt(stream, index),
                                   slotAt(stream, index) + entrySize(stream));
    const bool folder = (be32(slot.data() + 64) & kChunkFlagFolder) != 0;
    setSlotName(slot.data(), newName);
    putBe32(slot.data() + 64,
            (info.readable ? kChunkFlagReadable : 0) | (info.writable ? kChunkFlagWritable : 0) |
                (folder ? kChunkFlagFolder : 0) | (info.invisible ? kChunkFlagInvisible : 0));
    if (!folder) {
        OSType type = info.type;
        if (type == 0) {
            TypeMapRow row;
            TypeMap_Lookup(TypeMap_Current(), info.name, 0, &row);
            type = row.type;
        }
        putBe32(slot.data() + 76, type);
    }
    if (OSStatus err = writeAt(stream, tableOffset(stream) + index * entrySize(stream), slot.data(),
                               std::uint32_t(slot.size()));
        err != noErr) {
        return guard.finish(err);
    }
    std::memcpy(slotAt(stream, index), slot.data(), slot.size());
    return guard.finish(noErr);
}

OSStatus ChunkFile_GetEntryInfo(ByteStream* stream, const char* escapedName,
                                const std::string* plainName, FileInfo* info, FileRef fileRef) {
    std::memset(info, 0, sizeof *info);
    std::string name;
    if (escapedName != nullptr) {
        if (decodeName(escapedName, &name) != noErr) {
            return kFileErrBadName;
        }
    } else if (plainName != nullptr) {
        name = *plainName;
    }
    std::uint32_t index = 0;
    if (OSStatus err = ChunkFile_Ensure(stream); err != noErr) {
        return err;
    }
    if (name.empty() || !findSlot(stream, name, &index)) {
        return kFileErrNotFound;
    }
    const ChunkEntry entry = entryOf(slotAt(stream, index));
    const std::string stored = slotName(slotAt(stream, index));
    std::string escaped = Path_EscapeName(stored);
    std::memcpy(info->name, escaped.c_str(), escaped.size() + 1);
    info->readable = (entry.flags & kChunkFlagReadable) ? 1 : 0;
    info->writable = (entry.flags & kChunkFlagWritable) ? 1 : 0;
    info->folder = (entry.flags & kChunkFlagFolder) ? 1 : 0;
    info->invisible = (entry.flags & kChunkFlagInvisible) ? 1 : 0;
    info->container = info->folder;
    if (fileRef != nullptr && fileRef->memoryStream == nullptr) {
        (void)HFS_GetDates(fileRef, &info->created, &info->modified);
    }
    if (info->folder) {
        std::uint32_t count = 0;
        if (ChunkFile_CountItems(stream, &stored, &count) == noErr) {
            info->size = count;
        }
    } else {
        info->size = entry.dataSize;
        info->type = entry.type;
        TypeMapRow row;
        TypeMap_Lookup(TypeMap_Current(), info->name, entry.type, &row);
        info->creator = row.creator;
    }
    return noErr;
}

OSStatus ChunkFile_GetIndexedInfo(ByteStream* stream, std::uint32_t index, FileInfo* info,
                                  FileRef fileRef) {
    std::memset(info, 0, sizeof *info);
    if (OSStatus err = ChunkFile_Ensure(stream); err != noErr) {
        return err;
    }
    std::uint32_t seen = 0;
    for (std::uint32_t i = 0; i < entryCount(stream); ++i) {
        if (slotUsed(slotAt(stream, i)) && seen++ == index) {
            std::string name = slotName(slotAt(stream, i));
            return ChunkFile_GetEntryInfo(stream, nullptr, &name, info, fileRef);
        }
    }
    return kFileErrNotFound;
}

OSStatus ChunkFile_EntryNames(ByteStream* stream, std::vector<std::string>* names) {
    names->clear();
    if (OSStatus err = ChunkFile_Ensure(stream); err != noErr) {
        return err;
    }
    for (std::uint32_t i = 0; i < entryCount(stream); ++i) {
        if (slotUsed(slotAt(stream, i))) {
            names->push_back(slotName(slotAt(stream, i)));
        }
    }
    return noErr;
}

OSStatus ChunkFile_CountItems(ByteStream* stream, const std::string* nested, std::uint32_t* count) {
    *count = 0;
    if (OSStatus err = ChunkFile_Ensure(stream); err != noErr) {
        return err;
    }
    if (nested == nullptr) {
        *count = usedCount(stream);
        return noErr;
    }
    ByteStream* inner = nullptr;
    if (OSStatus err = openNested(stream, *nested, &inner); err != noErr) {
        return err;
    }
    *count = usedCount(inner);
    return ByteStream_Close(inner);
}

OSStatus ChunkFile_MakeUniqueName(ByteStream* stream, const char* prefix, const char* suffix,
                                  std::string* name) {
    static std::uint32_t counter = 0;
    const std::string head = prefix != nullptr ? prefix : "";
    const std::string tail = suffix != nullptr ? suffix : "";
    name->clear();
    if (head.size() + tail.size() > 250 || head.find_first_of("/:\\%") != std::string::npos ||
        tail.find_first_of("/:\\%") != std::string::npos) {
        return kFileErrBadName;
    }
    if (OSStatus err = ChunkFile_Ensure(stream); err != noErr) {
        return err;
    }
    const char* const kHex = FormatConversion::kUpperDigits;
    for (std::uint32_t attempt = 0; attempt < 0x10000; ++attempt) {
        const std::uint32_t value = ++counter & 0xFFFF;
        std::string digits;
        for (int shift = 0; shift < 16; shift += 4) {
            digits += kHex[(value >> shift) & 0xF]; // least significant digit first
        }
        std::string candidate = head + digits + tail;
        std::uint32_t unused = 0;
        if (!findSlot(stream, candidate, &unused)) {
            *name = candidate;
            return noErr;
        }
    }
    return kFileErrFolderFull;
}

ByteStream* ChunkStream_Find(ByteStream* parent, const std::string& name) {
    std::uint32_t index = 0;
    if (!parent->containerLoaded || !findSlot(parent, name, &index)) {
        return nullptr;
    }
    return findChunkStream(parent, index);
}

OSStatus ChunkStream_Init(ByteStream* parent, ByteStream** stream, const std::string& name,
                          bool writable, bool loadNested) {
    *stream = nullptr;
    if (OSStatus err = ChunkFile_Ensure(parent); err != noErr) {
        return err;
    }
    std::uint32_t index = 0;
    if (name.empty() || !findSlot(parent, name, &index)) {
        return kFileErrNotFound;
    }
    const ChunkEntry entry = entryOf(slotAt(parent, index));
    if (!(entry.flags & kChunkFlagReadable)) {
        return kFileErrLocked;
    }
    if (writable && (!parent->writable || !(entry.flags & kChunkFlagWritable))) {
        return kFileErrLocked;
    }
    if (entry.dataSize > parent->size ||
        ((entry.flags & kChunkFlagFolder) && loadNested && nestedTooDeep(parent))) {
        return kFileErrBadContainer;
    }
    ByteStream* s = newChunkStream(parent, index);
    if (s == nullptr) {
        return kLibErrNoMemory;
    }
    if ((entry.flags & kChunkFlagFolder) && loadNested) {
        if (OSStatus err = ChunkFile_Load(s); err != noErr) {
            ByteStream_Unlink(s);
            delete s;
            return err;
        }
    }
    *stream = s;
    return noErr;
}

OSStatus ChunkFile_OpenPath(FileRef ref, bool writable, bool stopBeforeLast, ByteStream** stream,
                            std::string* lastName) {
    *stream = nullptr;
    if (lastName != nullptr) {
        lastName->clear();
    }
    ByteStream* top = nullptr;
    if (ref->memoryStream != nullptr) {
        top = ref->memoryStream;
        ByteStream_AddRef(top, 1);
    } else if (OSStatus err = FileStream_Open(ref, writable, &top); err != noErr) {
        return err;
    }
    if (OSStatus err = ChunkFile_Ensure(top); err != noErr) {
        ByteStream_Close(top);
        return kFileErrBadContainer;
    }
    if (writable && !top->writable) {
        ByteStream_Close(top);
        return kFileErrLocked;
    }
    StreamMark mark;
    ByteStream_SavePos(top, &mark);
    const std::vector<std::string> names = ref->innerNames;
    const std::size_t steps = stopBeforeLast && !names.empty() ? names.size() - 1 : names.size();
    ByteStream* current = top;
    OSStatus err = noErr;
    for (std::size_t i = 0; i < steps && err == noErr; ++i) {
        const bool last = i + 1 == names.size();
        ByteStream* next = nullptr;
        if (!current->containerLoaded && ChunkFile_Load(current) != noErr) {
            err = kFileErrBadRef;
            break;
        }
        if ((next = ChunkStream_Find(current, names[i])) != nullptr) {
            ByteStream_AddRef(next, 1);
            ByteStream_Close(current);
        } else {
            ChunkEntry entry{};
            bool folder = ChunkFile_FindEntry(current, names[i], nullptr, &entry) &&
                          (entry.flags & kChunkFlagFolder);
            err = ChunkStream_Init(current, &next, names[i], writable, folder);
            if (err != noErr) {
                err = last ? err : kFileErrBadRef;
                break;
            }
        }
        current = next;
    }
    if (err == noErr && steps < names.size() && !current->containerLoaded &&
        ChunkFile_Load(current) != noErr) {
        err = kFileErrBadRef;
    }
    (void)ByteStream_RestorePos(mark);
    if (err != noErr) {
        ByteStream_Close(current);
        return err;
    }
    if (stopBeforeLast && lastName != nullptr && !names.empty()) {
        *lastName = Path_EscapeName(names.back());
    }
    *stream = current;
    return noErr;
}
