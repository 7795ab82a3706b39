#include "QuickTime/SoundDescription.h"

#include "QuickTime/BigEndian.h"
#include "QuickTime/HandleBytes.h"

#include <algorithm>
#include <cstring>

using namespace QuickTimeBytes;

namespace {

constexpr long kExtensionHeaderSize = 8;

long fieldsSize(SoundDescriptionHandle desc) {
    return (**desc).version == 1 ? long(sizeof(SoundDescriptionV1))
                                 : long(sizeof(SoundDescription));
}

struct Extension {
    long offset; // of its header
    long size;   // header included
};

// The extension of that type inside the description, checking every header on the way.
OSErr findExtension(SoundDescriptionHandle desc, OSType idType, Extension* found) {
    if (desc == nullptr || *desc == nullptr)
        return nilHandleErr;
    const Handle h = reinterpret_cast<Handle>(desc);
    const long total = GetHandleSize(h);
    if (total < long(sizeof(SoundDescription)))
        return paramErr;
    const long start = fieldsSize(desc);
    const long end = std::min<long>(total, (**desc).descSize);
    const auto* bytes = reinterpret_cast<const unsigned char*>(*h);
    for (long offset = start; offset + kExtensionHeaderSize <= end;) {
        const long size = long(readU32(bytes + offset));
        if (size < kExtensionHeaderSize || size > end - offset)
            return paramErr;
        if (readU32(bytes + offset + 4) == idType) {
            *found = {offset, size};
            return noErr;
        }
        offset += size;
    }
    return cannotFindAtomErr;
}

} // namespace

OSErr AddSoundDescriptionExtension(SoundDescriptionHandle desc, Handle extension, OSType idType) {
    if (extension == nullptr)
        return nilHandleErr;
    Extension existing{};
    const OSErr err = findExtension(desc, idType, &existing);
    if (err == noErr)
        return paramErr;
    if (err != cannotFindAtomErr)
        return err;
    const Handle h = reinterpret_cast<Handle>(desc);
    const long dataSize = GetHandleSize(extension);
    // Extensions follow the fields and what earlier extensions the description counts.
    const long at =
        std::max<long>(fieldsSize(desc), std::min<long>((**desc).descSize, GetHandleSize(h)));
    if (OSErr resized = QuickTimeHandles::resize(h, at + kExtensionHeaderSize + dataSize);
        resized != noErr)
        return resized;
    auto* bytes = reinterpret_cast<unsigned char*>(*h);
    writeU32(bytes + at, std::uint32_t(kExtensionHeaderSize + dataSize));
    writeU32(bytes + at + 4, idType);
    if (dataSize > 0)
        std::memcpy(bytes + at + kExtensionHeaderSize, *extension, size_t(dataSize));
    (**desc).descSize = std::int32_t(at + kExtensionHeaderSize + dataSize);
    return noErr;
}

OSErr GetSoundDescriptionExtension(SoundDescriptionHandle desc, Handle* extension, OSType idType) {
    if (extension == nullptr)
        return paramErr;
    Extension found{};
    if (OSErr err = findExtension(desc, idType, &found); err != noErr)
        return err;
    const char* data = *reinterpret_cast<Handle>(desc) + found.offset + kExtensionHeaderSize;
    return QuickTimeHandles::newHandleWith(data, found.size - kExtensionHeaderSize, extension);
}

OSErr RemoveSoundDescriptionExtension(SoundDescriptionHandle desc, OSType idType) {
    Extension found{};
    if (OSErr err = findExtension(desc, idType, &found); err != noErr)
        return err;
    const Handle h = reinterpret_cast<Handle>(desc);
    const long total = GetHandleSize(h);
    std::memmove(*h + found.offset, *h + found.offset + found.size,
                 size_t(total - found.offset - found.size));
    (**desc).descSize -= std::int32_t(found.size);
    return QuickTimeHandles::resize(h, total - found.size);
}
