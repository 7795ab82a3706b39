#pragma once
// File references: an opaque 80-byte value naming a file or folder by its device and inode,
// which follows the object through renames and moves made with these calls. Catalog queries
// (volume, name, parent), renaming and moving that never replace anything, looking a name up
// in a folder, creating empty files, deleting, and volume sizes. Result codes as Files.h.
// Any thread; references are plain values.

#include "Carbon/Files.h"
#include "Carbon/MacTypes.h"

#include <cstddef>
#include <string>

using UniChar = std::uint16_t;
using UniCharCount = std::uint32_t;
using TextEncoding = std::uint32_t;
using FSVolumeRefNum = std::int16_t;
using FSCatalogInfoBitmap = std::uint32_t;
using FSVolumeInfoBitmap = std::uint32_t;
using ItemCount = std::uint32_t;

struct FSRef {
    UInt8 hidden[80];
};

// A Unicode name: at most 255 UTF-16 units.
struct HFSUniStr255 {
    UInt16 length;
    UniChar unicode[255];
};

constexpr TextEncoding kTextEncodingUnknown = 0xFFFF;
constexpr OSErr diffVolErr = -1303; // objects on different volumes
constexpr OSErr errFSNotAFolder = -1407;

constexpr FSCatalogInfoBitmap kFSCatInfoNone = 0;
constexpr FSCatalogInfoBitmap kFSCatInfoTextEncoding = 0x1;
constexpr FSCatalogInfoBitmap kFSCatInfoNodeFlags = 0x2;
constexpr FSCatalogInfoBitmap kFSCatInfoVolume = 0x4;
constexpr UInt16 kFSNodeIsDirectoryMask = 0x0010;

struct FSCatalogInfo {
    UInt16 nodeFlags;
    FSVolumeRefNum volume;
    TextEncoding textEncodingHint;
};

constexpr FSVolumeInfoBitmap kFSVolInfoNone = 0;
constexpr FSVolumeInfoBitmap kFSVolInfoSizes = 0x2;

struct FSVolumeInfo {
    UInt64 totalBytes;
    UInt64 freeBytes;
};

// A reference to the object at a UTF-8 path (a link as the last component is not followed).
OSStatus FSPathMakeRef(const UInt8* path, FSRef* ref, Boolean* isDirectory);
// The object's current path, NUL-terminated; fnfErr once it is gone.
OSStatus FSRefMakePath(const FSRef* ref, UInt8* path, UInt32 maxPathSize);
// The same as a string, empty when the reference no longer names an object.
std::string FSRefPath(const FSRef& ref);

// The asked-for catalog fields, the name and the parent folder (each optional).
OSErr FSGetCatalogInfo(const FSRef* ref, FSCatalogInfoBitmap whichInfo, FSCatalogInfo* info,
                       HFSUniStr255* outName, void* fsSpec, FSRef* parentRef);
// The object of that name in the folder; fnfErr when there is none.
OSErr FSMakeFSRefUnicode(const FSRef* parentRef, UniCharCount nameLength, const UniChar* name,
                         TextEncoding textEncodingHint, FSRef* newRef);
// Renames in place; dupFNErr when the folder holds the name already.
OSErr FSRenameUnicode(const FSRef* ref, UniCharCount nameLength, const UniChar* name,
                      TextEncoding textEncodingHint, FSRef* newRef);
// Moves into a folder of the same volume keeping the name; dupFNErr when it is taken there,
// diffVolErr across volumes.
OSErr FSMoveObject(const FSRef* ref, const FSRef* destDirectory, FSRef* newRef);
// Creates an empty file; dupFNErr when something of that name exists.
OSErr FSCreateFileUnicode(const FSRef* parentRef, UniCharCount nameLength, const UniChar* name,
                          FSCatalogInfoBitmap whichInfo, const FSCatalogInfo* catalogInfo,
                          FSRef* newRef, void* newSpec);
// Deletes a file or an empty folder.
OSErr FSDeleteObject(const FSRef* ref);
// The sizes of a volume by the number FSGetCatalogInfo gave (volumeIndex 0).
OSErr FSGetVolumeInfo(FSVolumeRefNum volume, ItemCount volumeIndex, FSVolumeRefNum* actualVolume,
                      FSVolumeInfoBitmap whichInfo, FSVolumeInfo* info, HFSUniStr255* volumeName,
                      FSRef* rootDirectory);

// A name in Unicode names' terms: "/" is allowed and stands for ":" on disk, so no name can
// reach outside its folder; empty, ".", "..", NUL and over-long names are bdNamErr.
OSErr FSPosixNameFromUnicode(UniCharCount length, const UniChar* units, std::string* name);

// UTF-16 units of a UTF-8 text, and back (invalid input gives an empty result).
std::u16string FSUnicodeFromUTF8(const std::string& text);
std::string FSUTF8FromUnicode(const UniChar* units, std::size_t count);
