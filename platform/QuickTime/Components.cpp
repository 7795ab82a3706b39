#include "QuickTime/Components.h"

#include "QuickTime/ComponentInstance.h"
#include "QuickTime/HandleBytes.h"
#include "QuickTime/SoundCompressorCatalog.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

struct ComponentRecord {
    ComponentDescription description;
    std::string name;
};

namespace {

constexpr OSType kStandardCompressionType = FOUR_CHAR("scdi");
constexpr OSType kSoundSubType = FOUR_CHAR("soun");
constexpr OSType kMovieExportType = FOUR_CHAR("spit");
constexpr OSType kMPEG4FileType = FOUR_CHAR("mpg4");

std::vector<ComponentRecord>& registry() {
    static std::vector<ComponentRecord> components = [] {
        std::vector<ComponentRecord> list;
        auto add = [&list](OSType type, OSType subtype, std::string name) {
            list.push_back({{type, subtype, kSonarelComponentManufacturer, 0, 0}, std::move(name)});
        };
        for (const auto& compressor : QuickTimeCodecs::registeredCompressors())
            add(kSoundCompressor, compressor.subtype, compressor.name);
        add(kStandardCompressionType, kSoundSubType, "Standard Sound Compression");
        add(kMovieExportType, kMPEG4FileType, "MPEG-4 Movie Export");
        return list;
    }();
    return components;
}

bool fieldMatches(OSType wanted, OSType have) {
    return wanted == 0 || wanted == have;
}

bool matches(const ComponentDescription& looking, const ComponentDescription& have) {
    return fieldMatches(looking.componentType, have.componentType) &&
           fieldMatches(looking.componentSubType, have.componentSubType) &&
           fieldMatches(looking.componentManufacturer, have.componentManufacturer) &&
           (have.componentFlags & looking.componentFlagsMask) ==
               (looking.componentFlags & looking.componentFlagsMask);
}

// Index of the component in the registry, or -1 for a pointer that is not one of ours.
long indexOf(Component c) {
    auto& list = registry();
    for (size_t i = 0; i < list.size(); ++i)
        if (&list[i] == c)
            return long(i);
    return -1;
}

} // namespace

Component FindNextComponent(Component aComponent, const ComponentDescription* looking) {
    auto& list = registry();
    const long start = aComponent == nullptr ? 0 : indexOf(aComponent) + 1;
    if (aComponent != nullptr && start == 0)
        return nullptr;
    for (size_t i = size_t(start); i < list.size(); ++i)
        if (looking == nullptr || matches(*looking, list[i].description))
            return &list[i];
    return nullptr;
}

OSErr GetComponentInfo(Component aComponent, ComponentDescription* cd, Handle componentName, Handle,
                       Handle) {
    if (indexOf(aComponent) < 0)
        return badComponentType;
    if (cd != nullptr)
        *cd = aComponent->description;
    if (componentName != nullptr) {
        const std::string& name = aComponent->name;
        const size_t length = std::min<size_t>(name.size(), 255);
        if (OSErr err = QuickTimeHandles::resize(componentName, Size(length + 1)); err != noErr)
            return err;
        (*componentName)[0] = char(length);
        std::memcpy(*componentName + 1, name.data(), length);
    }
    return noErr;
}

ComponentInstance OpenComponent(Component aComponent) {
    if (indexOf(aComponent) < 0)
        return nullptr;
    const ComponentDescription& d = aComponent->description;
    switch (d.componentType) {
    case kSoundCompressor:
        return QuickTimeComponents::newSoundCompressor(d.componentSubType);
    case kStandardCompressionType:
        return QuickTimeComponents::newStandardSoundCompression();
    case kMovieExportType:
        return QuickTimeComponents::newMovieExporter();
    default:
        return nullptr;
    }
}

OSErr OpenADefaultComponent(OSType componentType, OSType componentSubType, ComponentInstance* ci) {
    if (ci == nullptr)
        return paramErr;
    ComponentDescription looking{componentType, componentSubType, 0, 0, 0};
    Component c = FindNextComponent(nullptr, &looking);
    if (c == nullptr)
        return badComponentType;
    *ci = OpenComponent(c);
    return *ci == nullptr ? memFullErr : noErr;
}

OSErr CloseComponent(ComponentInstance aComponentInstance) {
    if (aComponentInstance == nullptr)
        return badComponentInstance;
    delete aComponentInstance;
    return noErr;
}
