#include "Utils/SRUtilsVolumes.h"

#include "Utils/SRPathComponents.h"
#include "Utils/SRUtilsPaths.h"
#include "core/FormatConversion.h"

#include "Foundation/FileManager.h"

namespace FM = Foundation::FileManager;

namespace {

using SRPathComponents::lastComponent;
using SRPathComponents::parentOf;

// Any constant serves; a caller keeping the seed gets fresh candidates.
constexpr UInt32 kUniqueNameSeed = 0x5352A000;

struct Place {
    FSRef parent;
    HFSUniStr255 name;
    TextEncoding hint;
    FSVolumeRefNum volume;
};

OSErr placeOf(const FSRef* ref, Place* place) {
    FSCatalogInfo info{};
    OSErr status = FSGetCatalogInfo(ref, kFSCatInfoTextEncoding | kFSCatInfoVolume, &info,
                                    &place->name, nullptr, &place->parent);
    place->hint = info.textEncodingHint;
    place->volume = info.volume;
    return status;
}

OSErr renameTo(FSRef* ref, UniCharCount length, const UniChar* name, TextEncoding hint) {
    return FSRenameUnicode(ref, length, name, hint, ref);
}

OSStatus refOfPath(const std::string& path, FSRef* ref) {
    return FSPathMakeRef(reinterpret_cast<const UInt8*>(path.c_str()), ref, nullptr);
}

// Across volumes: the file manager's copy (whole or nothing at the destination, never over
// another file), then the source is removed.
bool copyAcrossVolumes(const FSRef& source, const std::string& destination) {
    const std::string sourcePath = FSRefPath(source);
    if (sourcePath.empty() || !FM::copyItem(sourcePath, destination)) {
        return false;
    }
    // The copy is in place; a source that cannot be removed stays as well, so nothing is lost.
    FM::removeItem(sourcePath);
    return true;
}

} // namespace

OSErr FSUtil_GetVolume(const FSRef* ref, FSVolumeRefNum* volume) {
    if (!volume) {
        return paramErr;
    }
    FSCatalogInfo info{};
    OSErr status = FSGetCatalogInfo(ref, kFSCatInfoVolume, &info, nullptr, nullptr, nullptr);
    if (status == noErr) {
        *volume = info.volume;
    }
    return status;
}

OSErr FSUtil_GetVolumeInfo(FSVolumeRefNum volume, HFSUniStr255* name, UInt64* freeBytes,
                           UInt64* totalBytes) {
    FSVolumeInfo info{};
    FSVolumeInfoBitmap which = (freeBytes || totalBytes) ? kFSVolInfoSizes : kFSVolInfoNone;
    OSErr status = FSGetVolumeInfo(volume, 0, nullptr, which, &info, name, nullptr);
    if (status == noErr) {
        if (freeBytes) {
            *freeBytes = info.freeBytes;
        }
        if (totalBytes) {
            *totalBytes = info.totalBytes;
        }
    }
    return status;
}

OSErr FSUtil_UniqueName(UInt32* seed, const FSRef* folder1, const FSRef* folder2,
                        FSUtilUniqueName* name) {
    const char* const kDigits = FormatConversion::kUpperDigits;
    if (!seed || !name) {
        return paramErr;
    }
    name->length = 8;
    for (;;) {
        for (int i = 0; i < 8; ++i) {
            name->unicode[i] = UniChar(kDigits[(*seed >> (28 - 4 * i)) & 0xF]);
        }
        OSErr status = FSMakeFSRefUnicode(folder1, 8, name->unicode, kTextEncodingUnknown, nullptr);
        if (status == fnfErr) {
            status = FSMakeFSRefUnicode(folder2, 8, name->unicode, kTextEncodingUnknown, nullptr);
            if (status == fnfErr) {
                ++*seed;
                return noErr;
            }
        }
        if (status != noErr) {
            return status;
        }
        ++*seed;
    }
}

OSErr FSUtil_MoveRename(const FSRef* ref, const FSRef* destFolder, UniCharCount nameLength,
                        const UniChar* name, TextEncoding textEncodingHint, FSRef* newRef) {
    if (!newRef) {
        return paramErr;
    }
    if (!ref) {
        return paramErr;
    }
    *newRef = *ref;
    FSVolumeRefNum destVolume = 0;
    OSErr status = FSUtil_GetVolume(destFolder, &destVolume);
    if (status != noErr) {
        return status;
    }
    Place former;
    status = placeOf(ref, &former);
    if (status != noErr) {
        return status;
    }
    if (former.volume != destVolume) {
        return diffVolErr;
    }
    if (!name) {
        return FSMoveObject(newRef, destFolder, newRef);
    }
    UInt32 seed = kUniqueNameSeed;
    FSUtilUniqueName detour;
    status = FSUtil_UniqueName(&seed, &former.parent, destFolder, &detour);
    if (status != noErr) {
        return status;
    }
    status = renameTo(newRef, detour.length, detour.unicode, kTextEncodingUnknown);
    if (status != noErr) {
        return status;
    }
    status = FSMoveObject(newRef, destFolder, newRef);
    if (status != noErr) {
        renameTo(newRef, former.name.length, former.name.unicode, former.hint);
        return status;
    }
    status = renameTo(newRef, nameLength, name, textEncodingHint);
    if (status != noErr) {
        FSMoveObject(newRef, &former.parent, newRef);
        renameTo(newRef, former.name.length, former.name.unicode, former.hint);
        return status;
    }
    return noErr;
}

namespace SRUtils {

bool movePath(const std::string& source, const std::string& destination) {
    std::string expanded = FM::expandTilde(destination);
    const std::string parent = parentOf(expanded);
    // A bare name lies in the current folder.
    const std::string folder = parent.empty()         ? std::string("./")
                               : parent.back() == '/' ? parent
                                                      : parent + "/";
    FSRef sourceRef, folderRef;
    if (refOfPath(source, &sourceRef) != noErr || refOfPath(folder, &folderRef) != noErr) {
        return false;
    }
    std::u16string name = FSUnicodeFromUTF8(lastComponent(expanded));
    if (name.empty()) {
        return false;
    }
    FSRef moved;
    OSErr status = FSUtil_MoveRename(&sourceRef, &folderRef, UniCharCount(name.size()),
                                     reinterpret_cast<const UniChar*>(name.data()), 0, &moved);
    if (status == diffVolErr) {
        return copyAcrossVolumes(sourceRef, expanded);
    }
    return status == noErr;
}

OSStatus createFSRef(FSRef* ref, const std::string& path) {
    if (!ref) {
        return paramErr;
    }
    std::string folder = FM::expandTilde(parentOf(path));
    std::string leaf = lastComponent(path);
    FSRef folderRef;
    bool onDesktop = false;
    if (refOfPath(folder, &folderRef) != noErr || !FM::isDirectory(folder)) {
        std::optional<std::string> desktop = getDesktopPath();
        if (!desktop) {
            return fnfErr;
        }
        OSStatus status = refOfPath(*desktop, &folderRef);
        if (status != noErr) {
            return status;
        }
        // The Desktop holds the user's own files: take a free name rather than replace one.
        std::optional<std::string> free = iteratedPath(*desktop + "/" + leaf, 1000);
        if (!free) {
            return dupFNErr;
        }
        leaf = lastComponent(*free);
        onDesktop = true;
    }
    std::u16string name = FSUnicodeFromUTF8(leaf);
    if (name.empty() || name.size() > 255) {
        return bdNamErr;
    }
    const UniChar* units = reinterpret_cast<const UniChar*>(name.data());
    FSRef existing;
    if (!onDesktop &&
        FSMakeFSRefUnicode(&folderRef, UniCharCount(name.size()), units, kTextEncodingUnknown,
                           &existing) == noErr &&
        !FM::isDirectory(FSRefPath(existing), false)) {
        FSDeleteObject(&existing);
    }
    return FSCreateFileUnicode(&folderRef, UniCharCount(name.size()), units, kFSCatInfoNone,
                               nullptr, ref, nullptr);
}

UInt64 freeSpaceOnVolumeWithPath(const std::string& path, OSStatus* status) {
    OSStatus scratch;
    OSStatus& result = status ? *status : scratch;
    result = paramErr;
    if (path.empty()) {
        return 0;
    }
    FSRef ref;
    FSVolumeRefNum volume = 0;
    UInt64 freeBytes = 0;
    result = refOfPath(FM::expandTilde(path), &ref);
    if (result == noErr) {
        result = FSUtil_GetVolume(&ref, &volume);
    }
    if (result == noErr) {
        result = FSUtil_GetVolumeInfo(volume, nullptr, &freeBytes, nullptr);
    }
    return result == noErr ? freeBytes : 0;
}

} // namespace SRUtils
