#include "Resources.h"

#include "Carbon/FindFolder.h"
#include "ChunkFile.h"
#include "FileStatus.h"
#include "HfsBackend.h"
#include "core/Memory.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

std::string& overridePath() {
    static std::string path;
    return path;
}

std::string appResourcePath() {
    if (!overridePath().empty()) {
        return overridePath();
    }
    std::string app;
    return GetApplicationFilePath(&app) == noErr ? app + ".rsrc" : std::string();
}

std::string typeText(OSType type) {
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        text += char((type >> shift) & 0xFF);
    }
    return text;
}

// Finds the entry of the type folder that matches and reads it.
template <typename Match>
OSStatus readResource(SInt16 resFile, OSType type, std::uint32_t largest, bool temporary,
                      Handle* out, Match matches) {
    *out = nullptr;
    if (resFile != 1 || Res_GetAppResFile() != 1) {
        return kFileErrNotFound;
    }
    FileRefRecord ref;
    if (OSStatus err = HFS_SetRefToPath(&ref, appResourcePath()); err != noErr) {
        return err;
    }
    ref.innerNames.push_back(typeText(type));
    ByteStream* folder = nullptr;
    if (OSStatus err = ChunkFile_OpenPath(&ref, false, false, &folder, nullptr); err != noErr) {
        return err == kFileErrBadRef ? kFileErrNotFound : err;
    }
    std::vector<std::string> names;
    OSStatus err = ChunkFile_EntryNames(folder, &names);
    ByteStream_Close(folder);
    if (err != noErr) {
        return err;
    }
    auto found = std::find_if(names.begin(), names.end(), matches);
    if (found == names.end()) {
        return kFileErrNotFound;
    }
    ref.innerNames.push_back(*found);
    ByteStream* entry = nullptr;
    if ((err = ChunkFile_OpenPath(&ref, false, false, &entry, nullptr)) != noErr) {
        return err;
    }
    std::uint32_t size = 0;
    err = ByteStream_GetSize(entry, &size);
    Handle h = nullptr;
    if (err == noErr && (size > largest || size > 0x7FFFFFFF)) {
        err = kLibErrNoMemory; // refused before any memory is taken
    }
    if (err == noErr) {
        h = temporary ? Handle_NewTemp(std::int32_t(size)) : Handle_New(std::int32_t(size));
        err = h == nullptr ? kLibErrNoMemory : entry->ops.setPos(entry, 0);
    }
    if (err == noErr) {
        err = ByteStream_Read(entry, size, *h);
    }
    ByteStream_Close(entry);
    if (err != noErr) {
        Handle_Dispose(h);
        return err;
    }
    *out = h;
    return noErr;
}

} // namespace

void Res_SetAppResourcePath(const std::string& path) {
    overridePath() = path;
}

SInt16 Res_GetAppResFile() {
    const std::string path = appResourcePath();
    FSSpec spec;
    CatInfo info;
    if (path.empty() || FSSpec_FromPath(path, &spec) != noErr ||
        FSpGetCatInfo(spec, &info) != noErr || info.isFolder) {
        return 0;
    }
    return 1;
}

OSStatus Res_ReadToHandle(SInt16 resFile, SInt16 id, OSType type, std::uint32_t largest,
                          bool temporary, Handle* out) {
    const std::string number = std::to_string(id);
    return readResource(resFile, type, largest, temporary, out, [&](const std::string& name) {
        return name == number || name.rfind(number + " ", 0) == 0;
    });
}

OSStatus Res_ReadNamedToHandle(SInt16 resFile, const char* resourceName, OSType type,
                               std::uint32_t largest, bool temporary, Handle* out) {
    const std::string wanted = resourceName != nullptr ? resourceName : "";
    return readResource(resFile, type, largest, temporary, out, [&](const std::string& name) {
        std::size_t space = name.find(' ');
        return !wanted.empty() && space != std::string::npos && name.substr(space + 1) == wanted;
    });
}
