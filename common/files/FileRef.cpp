#include "FileRef.h"

#include "ChunkFile.h"
#include "FileStatus.h"
#include "HfsBackend.h"
#include "core/FormatConversion.h"

#include <cstring>
#include <new>

namespace {

FileRef gRegistry = nullptr;

bool mustEscape(unsigned char c) {
    return c == 0 || c == '\t' || c == '\n' || c == '\r' || c == '%' || c == '/' || c == ':' ||
           c == '\\';
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

void releaseStreams(FileRef ref) {
    if (ref->memoryStream != nullptr) {
        ByteStream_Close(ref->memoryStream);
        ref->memoryStream = nullptr;
    }
    if (ref->containerStream != nullptr) {
        ByteStream_Close(ref->containerStream);
        ref->containerStream = nullptr;
    }
}

// Takes over the place of source (its memory stream gains a holder), keeping the registry
// link and releasing what the reference held before.
void becomeCopyOf(FileRef ref, FileRef source) {
    if (source->memoryStream != nullptr) {
        ByteStream_AddRef(source->memoryStream, 1);
    }
    ByteStream* memory = source->memoryStream;
    FSSpec spec = source->spec;
    std::vector<std::string> inner = source->innerNames;
    releaseStreams(ref);
    ref->memoryStream = memory;
    ref->spec = std::move(spec);
    ref->innerNames = std::move(inner);
}

void appendBounded(std::string* text, const std::string& part, std::uint32_t capacity) {
    if (capacity == 0) {
        return;
    }
    std::size_t room = capacity - 1 > text->size() ? capacity - 1 - text->size() : 0;
    text->append(part, 0, room);
}

} // namespace

std::string Path_EscapeName(const std::string& name) {
    const char* const kHex = FormatConversion::kUpperDigits;
    std::string out;
    for (unsigned char c : name) {
        if (mustEscape(c)) {
            if (out.size() + 3 > 255) {
                break;
            }
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        } else {
            if (out.size() + 1 > 255) {
                break;
            }
            out += char(c);
        }
    }
    return out;
}

OSStatus Path_UnescapeName(std::string* name, const char* text, std::size_t length) {
    name->clear();
    if (text == nullptr) {
        return noErr;
    }
    std::string out;
    for (std::size_t i = 0; i < length && text[i] != 0; ++i) {
        const char c = text[i];
        if (c == '/' || c == ':' || c == '\\') {
            return kFileErrBadName;
        }
        if (c == '%' && i + 2 < length + 0 && text[i + 1] != 0 && text[i + 2] != 0 &&
            hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
            const int value = hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]);
            if (value != ':') {
                out += char(value);
                i += 2;
                continue;
            }
        }
        out += c;
        if (out.size() > 255) {
            return kFileErrBadName;
        }
    }
    if (out.size() > 255) {
        return kFileErrBadName;
    }
    *name = std::move(out);
    return noErr;
}

FileRef FileRef_New() {
    return new (std::nothrow) FileRefRecord;
}

FileRef FileRef_Copy(FileRef source) {
    FileRef copy = FileRef_New();
    if (copy == nullptr) {
        return nullptr;
    }
    copy->spec = source->spec;
    copy->innerNames = source->innerNames;
    copy->memoryStream = source->memoryStream;
    if (copy->memoryStream != nullptr) {
        ByteStream_AddRef(copy->memoryStream, 1);
    }
    return copy;
}

void FileRef_Free(FileRef ref) {
    if (ref != nullptr) {
        releaseStreams(ref);
        delete ref;
    }
}

FileRef FileRef_FirstRegistered() {
    return gRegistry;
}

bool FileRef_IsRegistered(FileArg value) {
    for (FileRef r = gRegistry; r != nullptr; r = r->next) {
        if (FileArg_Ref(r) == value) {
            return true;
        }
    }
    return false;
}

void FileRef_Register(FileRef ref) {
    ref->next = gRegistry;
    gRegistry = ref;
    if (ref->memoryStream != nullptr || !ref->innerNames.empty() || !HFS_IsFile(ref)) {
        return;
    }
    if (ref->containerStream != nullptr) {
        ByteStream_AddRef(ref->containerStream, 1);
        return;
    }
    // A container file stays open and loaded while a reference to it exists.
    if (ChunkFile_IsContainerFile(ref, nullptr)) {
        ByteStream* stream = nullptr;
        if (FileStream_Open(ref, false, &stream) == noErr) {
            if (ChunkFile_Ensure(stream) == noErr) {
                ref->containerStream = stream;
            } else {
                ByteStream_Close(stream);
            }
        }
    }
}

void FileRef_Dispose(FileRef ref) {
    if (ref == nullptr || FileArg_IsSpecial(FileArg_Ref(ref))) {
        return;
    }
    for (FileRef* link = &gRegistry; *link != nullptr; link = &(*link)->next) {
        if (*link == ref) {
            *link = ref->next;
            break;
        }
    }
    FileRef_Free(ref);
}

void FileRef_ClearInnerNames(FileRef ref) {
    ref->innerNames.clear();
}

void FileRef_AppendInnerName(FileRef ref, const std::string& name) {
    ref->innerNames.push_back(name);
}

void FileRef_DropInnerName(FileRef ref, std::string* escapedName) {
    if (escapedName != nullptr) {
        escapedName->clear();
    }
    if (ref->innerNames.empty()) {
        return;
    }
    if (escapedName != nullptr) {
        *escapedName = Path_EscapeName(ref->innerNames.back());
    }
    ref->innerNames.pop_back();
}

OSStatus FileRef_ApplyPath(FileRef ref, const char* path) {
    const std::size_t length = std::strlen(path);
    std::size_t at = 0;
    bool volumeStep = length > 0 && path[0] == '/';
    if (volumeStep) {
        at = 1;
        if (length > 1 && path[1] == '/') {
            volumeStep = false; // two slashes name no volume
        }
    }
    while (at < length) {
        const char* slash = std::strchr(path + at, '/');
        const std::size_t end = slash != nullptr ? std::size_t(slash - path) : length;
        if (end > at) {
            std::string name;
            if (OSStatus err = Path_UnescapeName(&name, path + at, end - at); err != noErr) {
                return err;
            }
            OSStatus err = noErr;
            if (volumeStep) {
                err = HFS_SetRefToVolumeName(ref, name);
            } else if (ref->memoryStream != nullptr || !ref->innerNames.empty()) {
                FileRef_AppendInnerName(ref, name);
            } else {
                err = HFS_GoToChild(ref, name);
            }
            if (err != noErr) {
                return err;
            }
        }
        volumeStep = false;
        at = end + 1;
    }
    return noErr;
}

OSStatus FileRef_Resolve(FileRef base, FileArg arg, FileRef* out) {
    if (out != nullptr) {
        *out = nullptr;
    }
    if (base->memoryStream == nullptr && HFS_CheckVolume(base) != noErr) {
        return kFileErrBadRef;
    }
    if (arg == kFileArgNone) {
        if (out != nullptr && (*out = FileRef_Copy(base)) == nullptr) {
            return kLibErrNoMemory;
        }
        return noErr;
    }
    if (FileRef_IsRegistered(arg)) {
        FileRef source = reinterpret_cast<FileRef>(arg);
        if (out != nullptr) {
            return (*out = FileRef_Copy(source)) == nullptr ? kLibErrNoMemory : noErr;
        }
        if (source != base) {
            becomeCopyOf(base, source);
        }
        return noErr;
    }
    if (out == nullptr && !FileArg_IsSpecial(arg) && reinterpret_cast<const char*>(arg)[0] == 0) {
        return noErr;
    }
    FileRef work = FileRef_Copy(base);
    if (work == nullptr) {
        return kLibErrNoMemory;
    }
    OSStatus err = noErr;
    if (arg == kFileArgParent) {
        if (work->memoryStream != nullptr && work->innerNames.empty()) {
            err = kFileErrBadRef;
        } else if (!work->innerNames.empty()) {
            FileRef_DropInnerName(work, nullptr);
        } else {
            err = HFS_GoToParent(work, nullptr);
        }
    } else if (arg >= -7 && arg <= -2) {
        err = HFS_SetRefToSpecial(work, arg);
    } else if (arg >= 1 && arg <= 100) {
        err = HFS_SetRefToVolumeIndex(work, std::uint32_t(arg));
    } else {
        err = FileRef_ApplyPath(work, reinterpret_cast<const char*>(arg));
    }
    if (err != noErr) {
        FileRef_Free(work);
        return err;
    }
    if (out != nullptr) {
        *out = work;
        return noErr;
    }
    becomeCopyOf(base, work);
    FileRef_Free(work);
    return noErr;
}

OSStatus FileRef_GetPathWithSeparator(FileRef ref, char* text, std::uint32_t capacity,
                                      char separator) {
    if (capacity == 0) {
        return kLibErrBadArgument;
    }
    text[0] = 0;
    const std::string sep(1, separator);
    std::string path;
    if (ref->memoryStream == nullptr) {
        if (!ref->spec.name.empty()) {
            appendBounded(&path, Path_EscapeName(HFS_VolumeName(ref->spec)), capacity);
            for (const std::string& folder : ref->spec.folders) {
                appendBounded(&path, sep + Path_EscapeName(folder), capacity);
            }
            appendBounded(&path, sep, capacity);
        }
        appendBounded(&path, Path_EscapeName(HFS_ItemName(ref->spec)), capacity);
    }
    for (std::size_t i = 0; i < ref->innerNames.size(); ++i) {
        if (i > 0 || !path.empty()) {
            appendBounded(&path, sep, capacity);
        }
        appendBounded(&path, Path_EscapeName(ref->innerNames[i]), capacity);
    }
    std::memcpy(text, path.c_str(), path.size() + 1);
    return noErr;
}

OSStatus FileRef_GetPath(FileRef ref, char* text, std::uint32_t capacity) {
    return FileRef_GetPathWithSeparator(ref, text, capacity, '/');
}

OSStatus FileRef_GetFSSpec(FileRef ref, FSSpec* spec) {
    *spec = ref->spec;
    return ref->innerNames.empty() ? noErr : kFileErrNotFSItem;
}
