#include "TypeMap.h"

#include "Carbon/InternetConfig.h"
#include "Resources.h"
#include "core/Memory.h"

#include <cstring>
#include <new>

namespace {

constexpr std::uint32_t kPreferred = 1;

constexpr std::uint32_t key(const char (&text)[5]) {
    return FourCharCodeOf(text);
}

const TypeMapRow kBuiltInRows[] = {
    {FourCharCodeOf("TEXT"), FourCharCodeOf("ttxt"), key("txt\0"), kPreferred},
    {FourCharCodeOf("TEXT"), FourCharCodeOf("ttxt"), key("text"), 0},
    {FourCharCodeOf("TEXT"), FourCharCodeOf("CWIE"), key("c\0\0\0"), 0},
    {FourCharCodeOf("TEXT"), FourCharCodeOf("CWIE"), key("cp\0\0"), 0},
    {FourCharCodeOf("TEXT"), FourCharCodeOf("CWIE"), key("cpp\0"), 0},
    {FourCharCodeOf("TEXT"), FourCharCodeOf("CWIE"), key("h\0\0\0"), 0},
    {FourCharCodeOf("TEXT"), FourCharCodeOf("CWIE"), key("hp\0\0"), 0},
    {FourCharCodeOf("TEXT"), FourCharCodeOf("CWIE"), key("hpp\0"), 0},
    {FourCharCodeOf("PNGf"), FourCharCodeOf("ogle"), key("png\0"), kPreferred},
    {FourCharCodeOf("PNG "), FourCharCodeOf("ogle"), key("png\0"), 0},
    {FourCharCodeOf("GIFf"), FourCharCodeOf("ogle"), key("gif\0"), kPreferred},
    {FourCharCodeOf("GIF "), FourCharCodeOf("ogle"), key("gif\0"), 0},
    {FourCharCodeOf("JPEG"), FourCharCodeOf("ogle"), key("jpg\0"), kPreferred},
    {FourCharCodeOf("JPEG"), FourCharCodeOf("ogle"), key("jpeg"), 0},
    {FourCharCodeOf("BMPf"), FourCharCodeOf("ogle"), key("bmp\0"), kPreferred},
    {FourCharCodeOf("BMP "), FourCharCodeOf("ogle"), key("bmp\0"), 0},
    {FourCharCodeOf("PICT"), FourCharCodeOf("ttxt"), key("pct\0"), kPreferred},
    {FourCharCodeOf("PICT"), FourCharCodeOf("ttxt"), key("pict"), 0},
    {FourCharCodeOf("????"), FourCharCodeOf("????"), 0, 0},
};

TypeMap* gCurrent = nullptr;

std::uint32_t be32(const unsigned char* p) {
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) |
           std::uint32_t(p[3]);
}

} // namespace

std::uint32_t TypeMap_PackExtension(const char* name) {
    if (name == nullptr || name[0] == 0) {
        return 0;
    }
    const char* dot = std::strrchr(name, '.');
    const char* extension = dot != nullptr ? dot + 1 : name;
    std::uint32_t packed = 0;
    for (int i = 0; i < 4; ++i) {
        char c = extension[0] != 0 ? *extension++ : 0;
        if (c >= 'A' && c <= 'Z') {
            c = char(c - 'A' + 'a');
        }
        packed = (packed << 8) | std::uint8_t(c);
        if (c == 0) {
            packed <<= 8 * (3 - i);
            break;
        }
    }
    return packed;
}

TypeMap* TypeMap_Build() {
    auto* map = new (std::nothrow) TypeMap(std::begin(kBuiltInRows), std::end(kBuiltInRows));
    if (map == nullptr) {
        return nullptr;
    }
    std::vector<ICMapEntry> entries;
    if (ICReadMapEntries(&entries) == noErr) {
        for (const ICMapEntry& entry : entries) {
            TypeMapRow row{entry.fileType, entry.fileCreator,
                           TypeMap_PackExtension(entry.extension.c_str()),
                           entry.preferred ? kPreferred : 0};
            map->insert(map->begin(), row);
        }
    }
    Handle resource = nullptr;
    if (Res_ReadToHandle(Res_GetAppResFile(), 0, FourCharCodeOf("FMap"), 1u << 20, false,
                         &resource) == noErr) {
        const std::int32_t size = Handle_GetSize(resource);
        if (size % 16 == 0) {
            std::vector<TypeMapRow> rows;
            const auto* bytes = reinterpret_cast<const unsigned char*>(*resource);
            for (std::int32_t at = 0; at < size; at += 16) {
                rows.push_back({be32(bytes + at), be32(bytes + at + 4), be32(bytes + at + 8),
                                be32(bytes + at + 12)});
            }
            map->insert(map->begin(), rows.begin(), rows.end());
        }
        Handle_Dispose(resource);
    }
    return map;
}

void TypeMap_Dispose(TypeMap* map) {
    delete map;
}

void TypeMap_Lookup(const TypeMap& map, const char* name, OSType type, TypeMapRow* row) {
    const std::uint32_t extension = TypeMap_PackExtension(name);
    const TypeMapRow* plain = nullptr;
    for (const TypeMapRow& candidate : map) {
        const bool match =
            extension != 0 ? candidate.extension == extension : candidate.type == type;
        if (!match) {
            continue;
        }
        if (candidate.flags & kPreferred) {
            *row = candidate;
            return;
        }
        if (plain == nullptr) {
            plain = &candidate;
        }
    }
    *row = plain != nullptr ? *plain : map.back();
}

const TypeMap& TypeMap_Current() {
    static const TypeMap builtIn(std::begin(kBuiltInRows), std::end(kBuiltInRows));
    return gCurrent != nullptr ? *gCurrent : builtIn;
}

void TypeMap_SetCurrent(TypeMap* map) {
    gCurrent = map;
}

void File_ExtensionForType(OSType type, char* extension, OSType* creator) {
    TypeMapRow row;
    TypeMap_Lookup(TypeMap_Current(), nullptr, type, &row);
    if (creator != nullptr) {
        *creator = row.creator;
    }
    if (extension != nullptr) {
        int n = 0;
        for (int shift = 24; shift >= 0; shift -= 8) {
            char c = char((row.extension >> shift) & 0xFF);
            if (c == 0) {
                break;
            }
            extension[n++] = c;
        }
        extension[n] = 0;
    }
}

void File_TypeForName(const char* name, OSType* type, OSType* creator) {
    TypeMapRow row;
    TypeMap_Lookup(TypeMap_Current(), name, 0, &row);
    if (type != nullptr) {
        *type = row.type;
    }
    if (creator != nullptr) {
        *creator = row.creator;
    }
}

OSStatus File_AddTypeMapping(OSType type, const char* extension, OSType creator, bool preferred) {
    if (gCurrent == nullptr) {
        return kLibErrBadState;
    }
    gCurrent->insert(gCurrent->begin(), TypeMapRow{type, creator, TypeMap_PackExtension(extension),
                                                   preferred ? kPreferred : 0});
    return noErr;
}
