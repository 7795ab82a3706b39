#include "SoundCompression.h"

#include "Carbon/MacErrors.h"
#include "Carbon/MacMemory.h"
#include "QuickTime/Components.h"
#include "QuickTime/StandardCompression.h"
#include "Utils/SRUtils.h"

#include <cstring>

namespace {

constexpr OSType kSoundCompressorType = FOUR_CHAR("scom");
constexpr OSType kQDesign2 = FOUR_CHAR("QDM2");
constexpr OSType kMPEG4Audio = FOUR_CHAR("mp4a");
constexpr OSType kRawSound = FOUR_CHAR("raw ");

bool appendSubtype(Handle list, OSType subtype) {
    const Size size = GetHandleSize(list);
    SetHandleSize(list, size + Size(sizeof subtype));
    if (MemError() != noErr)
        return false;
    std::memcpy(*list + size, &subtype, sizeof subtype);
    return true;
}

bool listsSubtype(Handle list, OSType subtype) {
    const Size count = GetHandleSize(list) / Size(sizeof subtype);
    for (Size i = 0; i < count; ++i) {
        OSType listed = 0;
        std::memcpy(&listed, *list + i * Size(sizeof subtype), sizeof listed);
        if (listed == subtype)
            return true;
    }
    return false;
}

// Walks the registered sound compressors in the registry's order and appends each that
// `takes` accepts, after the subtypes given first; a subtype given first and registered too
// (the uncompressed one) is listed once.
template <typename Rule>
Handle buildCompressorList(std::initializer_list<OSType> first, Rule takes) {
    Handle list = NewHandle(0);
    if (list == nullptr)
        return nullptr;
    for (OSType subtype : first)
        appendSubtype(list, subtype);
    const ComponentDescription looking{kSoundCompressorType, 0, 0, 0, 0};
    for (Component c = FindNextComponent(nullptr, &looking); c != nullptr;
         c = FindNextComponent(c, &looking)) {
        ComponentDescription cd{};
        if (GetComponentInfo(c, &cd, nullptr, nullptr, nullptr) != noErr)
            continue;
        if (takes(cd.componentSubType) && !listsSubtype(list, cd.componentSubType))
            appendSubtype(list, cd.componentSubType);
    }
    return list;
}

bool holdsSettings(QTAtomContainer container) {
    if (container == nullptr)
        return false;
    QTAtom child = 0;
    return QTNextChildAnyType(container, kParentAtomIsContainer, 0, &child) == noErr && child != 0;
}

Handle compressorsForKind(std::uint32_t kind) {
    switch (kind) {
    case kSRSettingsKindMOV:
        return SoundCompression_MovieCompressors();
    case kSRSettingsKindMPEG4:
        return SoundCompression_MPEG4Compressors();
    default:
        return SoundCompression_AIFFCompressors();
    }
}

// Seeds an empty dialog with the kind's defaults so that it opens on a sensible choice.
void seedDefaults(ComponentInstance ci, std::uint32_t kind) {
    QTAtomContainer defaults = SRUtils::getQTAtomDefaults(kind);
    AudioSettings record;
    SRUtils::getSettings(&record, nullptr, defaults);
    if (defaults != nullptr)
        QTDisposeAtomContainer(defaults);
    UnsignedFixed rate = record.sampleRate;
    short size = record.sampleSize;
    short channels = record.numChannels;
    OSType type = record.format;
    SCSetInfo(ci, scSoundSampleRateType, &rate);
    SCSetInfo(ci, scSoundSampleSizeType, &size);
    SCSetInfo(ci, scSoundChannelCountType, &channels);
    SCSetInfo(ci, scSoundCompressionType, &type);
}

OSStatus runDialog(ComponentInstance ci, QTAtomContainer* settings, std::uint32_t kind) {
    if (kind == kSRSettingsKindMOV || kind == kSRSettingsKindMPEG4) {
        Boolean yes = true;
        SCSetInfo(ci, scSoundVBRCompressionOK, &yes);
        SCSetInfo(ci, scSoundSampleRateChangeOK, &yes);
        if (!holdsSettings(*settings))
            seedDefaults(ci, kind);
    }
    if (holdsSettings(*settings))
        SCSetSettingsFromAtomContainer(ci, *settings);
    if (Handle list = compressorsForKind(kind)) {
        SCSetInfo(ci, scCompressionListType, &list);
        DisposeHandle(list);
    }
    const OSStatus shown = SCRequestImmediateSettings(ci);
    if (shown == scUserCancelled)
        return userCanceledErr;
    QTAtomContainer result = nullptr;
    const OSStatus read = SCGetSettingsAsAtomContainer(ci, &result);
    if (read != noErr || result == nullptr)
        return read != noErr ? read : shown;
    *settings = result;
    return shown;
}

} // namespace

OSStatus SoundCompression_RequestSettings(QTAtomContainer* settings, std::uint32_t kind) {
    if (settings == nullptr)
        return paramErr;
    ComponentInstance ci = nullptr;
    if (OpenADefaultComponent(StandardCompressionType, StandardCompressionSubTypeSound, &ci) !=
            noErr ||
        ci == nullptr)
        return noErr;
    const OSStatus status = runDialog(ci, settings, kind);
    CloseComponent(ci);
    return status;
}

std::uint32_t SoundCompression_BitRate(QTAtomContainer settings) {
    if (!holdsSettings(settings))
        return 0;
    ComponentInstance ci = nullptr;
    if (OpenADefaultComponent(StandardCompressionType, StandardCompressionSubTypeSound, &ci) !=
            noErr ||
        ci == nullptr)
        return 0;
    std::uint32_t bitsPerSecond = 0;
    if (SCSetSettingsFromAtomContainer(ci, settings) != noErr ||
        SCGetInfo(ci, scSoundBitRateType, &bitsPerSecond) != noErr)
        bitsPerSecond = 0;
    CloseComponent(ci);
    return bitsPerSecond / 1000;
}

Handle SoundCompression_MovieCompressors() {
    return buildCompressorList({}, [](OSType t) { return t != kQDesign2; });
}

Handle SoundCompression_MPEG4Compressors() {
    return buildCompressorList({}, [](OSType t) { return t == kMPEG4Audio; });
}

Handle SoundCompression_AIFFCompressors() {
    return buildCompressorList({kRawSound}, [](OSType t) { return t != kQDesign2; });
}
