#pragma once
// CHNK chunk containers: a byte stream holding a header, a table of named entries and their
// data regions, all numbers big-endian. Entries are byte chunks or nested containers. Loading
// checks every offset, size and count against the container's length. One thread at a time.

#include "ByteStream.h"
#include "FileInfo.h"
#include "FileRef.h"

#include <cstdint>
#include <string>

constexpr std::uint32_t kChunkHeaderSize = 20;
constexpr std::uint32_t kChunkEntrySize = 80;
constexpr std::uint32_t kChunkNameMax = 63;
constexpr std::uint32_t kChunkDefaultSlots = 10;
// Containers nest at most this deep (the outermost counts as the first): every read inside a
// nested container passes through each container around it.
constexpr std::uint32_t kChunkMaxDepth = 32;
constexpr std::uint32_t kChunkFlagReadable = 1;
constexpr std::uint32_t kChunkFlagWritable = 2;
constexpr std::uint32_t kChunkFlagFolder = 4;
constexpr std::uint32_t kChunkFlagInvisible = 8;

struct ChunkEntry {
    char name[64];
    std::uint32_t flags;
    std::uint32_t dataOffset;
    std::uint32_t dataSize;
    OSType type;
};

OSStatus ChunkFile_Load(ByteStream* stream);
void ChunkFile_Unload(ByteStream* stream);
// Loads unless loaded.
OSStatus ChunkFile_Ensure(ByteStream* stream);
OSStatus ChunkFile_Format(ByteStream* stream, std::uint32_t slots);
bool ChunkFile_IsContainerFile(FileRef ref, std::uint32_t* count);
bool ChunkFile_IsContainerHandle(Handle h);
// The validity test of a container's first bytes against its length.
bool ChunkFile_IsContainerImage(const std::uint8_t* first20, std::uint64_t length,
                                std::uint32_t* count);
bool ChunkFile_FindEntry(ByteStream* stream, const std::string& name, std::uint32_t* index,
                         ChunkEntry* entry);
OSStatus ChunkFile_CreateEntry(ByteStream* stream, const FileInfo& info);
OSStatus ChunkFile_DeleteEntry(ByteStream* stream, const char* escapedName);
OSStatus ChunkFile_SetEntryInfo(ByteStream* stream, const char* escapedName, const FileInfo& info);
// escapedName null: plainName is the raw entry name.
OSStatus ChunkFile_GetEntryInfo(ByteStream* stream, const char* escapedName,
                                const std::string* plainName, FileInfo* info, FileRef fileRef);
OSStatus ChunkFile_GetIndexedInfo(ByteStream* stream, std::uint32_t index, FileInfo* info,
                                  FileRef fileRef);
OSStatus ChunkFile_CountItems(ByteStream* stream, const std::string* nested, std::uint32_t* count);
OSStatus ChunkFile_MakeUniqueName(ByteStream* stream, const char* prefix, const char* suffix,
                                  std::string* name);
OSStatus ChunkFile_ResizeRegion(ByteStream* stream, std::uint32_t offset, std::uint32_t oldSize,
                                std::uint32_t newSize, std::uint32_t* newOffset);
// The names of the used entries in table order.
OSStatus ChunkFile_EntryNames(ByteStream* stream, std::vector<std::string>* names);

ByteStream* ChunkStream_Find(ByteStream* parent, const std::string& name);
OSStatus ChunkStream_Init(ByteStream* parent, ByteStream** stream, const std::string& name,
                          bool writable, bool loadNested);

// Opens the container path of a reference (its file or memory archive, then each inner name);
// with stopBeforeLast the last inner name is handed out escaped instead of opened.
OSStatus ChunkFile_OpenPath(FileRef ref, bool writable, bool stopBeforeLast, ByteStream** stream,
                            std::string* lastName);
