#include "QuickTime/StandardCompression.h"

#include "QuickTime/AudioEncoder.h"
#include "QuickTime/BigEndian.h"
#include "QuickTime/ComponentInstance.h"
#include "QuickTime/HandleBytes.h"
#include "QuickTime/SoundCompressionDialog.h"

#include <cstring>
#include <optional>
#include <vector>

using namespace QuickTimeBytes;

namespace {

struct SoundSettings {
    OSType compression = kTwosComplement;
    UnsignedFixed sampleRate = UnsignedFixed(44100) << 16;
    short sampleSize = 16;
    short channels = 2;
    bool vbrOK = false;
    bool rateChangeOK = false;
    std::uint32_t bitRate = 0;
    std::optional<std::vector<std::uint8_t>> codecSettings;
};

struct StandardSoundInstance : ComponentInstanceRecord {
    StandardSoundInstance()
        : ComponentInstanceRecord(StandardCompressionType, StandardCompressionSubTypeSound) {}
    SoundSettings settings;
    std::optional<std::vector<OSType>> compressorList;
};

StandardSoundInstance* standardOf(ComponentInstance ci) {
    return QuickTimeComponents::instanceAs<StandardSoundInstance>(ci);
}

std::vector<std::uint8_t> bytesOfHandle(Handle h) {
    return std::vector<std::uint8_t>(*h, *h + GetHandleSize(h));
}

OSErr newHandleWith(const std::vector<std::uint8_t>& bytes, Handle* out) {
    return QuickTimeHandles::newHandleWith(bytes.data(), long(bytes.size()), out);
}

// The options of the dialog: the listed compressors that are registered, in the list's order,
// or every registered one.
std::vector<SoundCompressionOption> offeredCompressors(const StandardSoundInstance& sc) {
    std::vector<SoundCompressionOption> options;
    Handle name = NewHandle(0);
    auto add = [&](Component c) {
        ComponentDescription cd{};
        if (GetComponentInfo(c, &cd, name, nullptr, nullptr) == noErr)
            options.push_back({cd.componentSubType,
                               std::string(*name + 1, std::size_t(std::uint8_t((*name)[0])))});
    };
    if (sc.compressorList) {
        for (OSType subtype : *sc.compressorList) {
            ComponentDescription looking{kSoundCompressor, subtype, 0, 0, 0};
            if (Component c = FindNextComponent(nullptr, &looking))
                add(c);
        }
    } else {
        ComponentDescription looking{kSoundCompressor, 0, 0, 0, 0};
        for (Component c = FindNextComponent(nullptr, &looking); c != nullptr;
             c = FindNextComponent(c, &looking))
            add(c);
    }
    DisposeHandle(name);
    return options;
}

// Writes each setting as a child of the root.
OSErr insertSettings(QTAtomContainer container, const SoundSettings& s) {
    struct Leaf {
        OSType type;
        std::vector<std::uint8_t> data;
    };
    std::vector<Leaf> leaves;
    auto u32 = [](std::uint32_t v) {
        std::vector<std::uint8_t> out;
        appendU32(out, v);
        return out;
    };
    auto u16 = [](std::uint16_t v) {
        std::vector<std::uint8_t> out;
        appendU16(out, v);
        return out;
    };
    leaves.push_back({scSoundCompressionType, u32(s.compression)});
    leaves.push_back({scSoundSampleRateType, u32(s.sampleRate)});
    leaves.push_back({scSoundSampleSizeType, u16(std::uint16_t(s.sampleSize))});
    leaves.push_back({scSoundChannelCountType, u16(std::uint16_t(s.channels))});
    leaves.push_back({scSoundVBRCompressionOK, {std::uint8_t(s.vbrOK)}});
    leaves.push_back({scSoundSampleRateChangeOK, {std::uint8_t(s.rateChangeOK)}});
    if (s.bitRate != 0)
        leaves.push_back({scSoundBitRateType, u32(s.bitRate)});
    if (s.codecSettings)
        leaves.push_back({scCodecSettingsType, *s.codecSettings});
    for (const Leaf& leaf : leaves)
        if (OSErr err = QTInsertChild(container, kParentAtomIsContainer, QTAtomType(leaf.type), 1,
                                      0, long(leaf.data.size()), leaf.data.data(), nullptr);
            err != noErr)
            return err;
    return noErr;
}

// The data of the root's child of that type when it has exactly size bytes (any size: -1).
const unsigned char* settingData(QTAtomContainer container, OSType type, long size, long* actual) {
    QTAtom atom =
        QTFindChildByIndex(container, kParentAtomIsContainer, QTAtomType(type), 1, nullptr);
    Ptr data = nullptr;
    long length = 0;
    if (atom == 0 || QTGetAtomDataPtr(container, atom, &length, &data) != noErr ||
        (size >= 0 && length != size))
        return nullptr;
    if (actual != nullptr)
        *actual = length;
    return reinterpret_cast<const unsigned char*>(data);
}

void readSettings(QTAtomContainer container, SoundSettings& s) {
    if (const auto* p = settingData(container, scSoundCompressionType, 4, nullptr))
        s.compression = readU32(p);
    if (const auto* p = settingData(container, scSoundSampleRateType, 4, nullptr))
        s.sampleRate = readU32(p);
    if (const auto* p = settingData(container, scSoundSampleSizeType, 2, nullptr))
        s.sampleSize = short(readU16(p));
    if (const auto* p = settingData(container, scSoundChannelCountType, 2, nullptr))
        s.channels = short(readU16(p));
    if (const auto* p = settingData(container, scSoundVBRCompressionOK, 1, nullptr))
        s.vbrOK = *p != 0;
    if (const auto* p = settingData(container, scSoundSampleRateChangeOK, 1, nullptr))
        s.rateChangeOK = *p != 0;
    const auto* bitRate = settingData(container, scSoundBitRateType, 4, nullptr);
    s.bitRate = bitRate != nullptr ? readU32(bitRate) : 0;
    long length = 0;
    if (const auto* p = settingData(container, scCodecSettingsType, -1, &length))
        s.codecSettings = std::vector<std::uint8_t>(p, p + length);
    else
        s.codecSettings.reset();
}

} // namespace

namespace QuickTimeComponents {
ComponentInstanceRecord* newStandardSoundCompression() {
    return new StandardSoundInstance();
}
} // namespace QuickTimeComponents

OSStatus SCSetInfo(ComponentInstance ci, OSType infoType, void* info) {
    StandardSoundInstance* sc = standardOf(ci);
    if (sc == nullptr)
        return badComponentInstance;
    SoundSettings& s = sc->settings;
    if (info == nullptr)
        return paramErr;
    switch (infoType) {
    case scSoundCompressionType:
        s.compression = *static_cast<OSType*>(info);
        return noErr;
    case scSoundSampleRateType:
        s.sampleRate = *static_cast<UnsignedFixed*>(info);
        return noErr;
    case scSoundSampleSizeType:
    case scSoundSampleSizeAltType:
        s.sampleSize = *static_cast<short*>(info);
        return noErr;
    case scSoundChannelCountType:
        s.channels = *static_cast<short*>(info);
        return noErr;
    case scSoundVBRCompressionOK:
        s.vbrOK = *static_cast<Boolean*>(info) != 0;
        return noErr;
    case scSoundSampleRateChangeOK:
        s.rateChangeOK = *static_cast<Boolean*>(info) != 0;
        return noErr;
    case scSoundBitRateType:
        s.bitRate = *static_cast<std::uint32_t*>(info);
        return noErr;
    case scCodecSettingsType: {
        Handle h = *static_cast<Handle*>(info);
        if (h == nullptr)
            s.codecSettings.reset();
        else
            s.codecSettings = bytesOfHandle(h);
        return noErr;
    }
    case scCompressionListType: {
        Handle h = *static_cast<Handle*>(info);
        if (h == nullptr) {
            sc->compressorList.reset();
            return noErr;
        }
        std::vector<OSType> list(std::size_t(GetHandleSize(h)) / sizeof(OSType));
        if (!list.empty())
            std::memcpy(list.data(), *h, list.size() * sizeof(OSType));
        sc->compressorList = std::move(list);
        return noErr;
    }
    default:
        return badComponentSelector;
    }
}

OSStatus SCGetInfo(ComponentInstance ci, OSType infoType, void* info) {
    StandardSoundInstance* sc = standardOf(ci);
    if (sc == nullptr)
        return badComponentInstance;
    const SoundSettings& s = sc->settings;
    if (info == nullptr)
        return paramErr;
    switch (infoType) {
    case scSoundCompressionType:
        *static_cast<OSType*>(info) = s.compression;
        return noErr;
    case scSoundSampleRateType:
        *static_cast<UnsignedFixed*>(info) = s.sampleRate;
        return noErr;
    case scSoundSampleSizeType:
    case scSoundSampleSizeAltType:
        *static_cast<short*>(info) = s.sampleSize;
        return noErr;
    case scSoundChannelCountType:
        *static_cast<short*>(info) = s.channels;
        return noErr;
    case scSoundVBRCompressionOK:
        *static_cast<Boolean*>(info) = s.vbrOK;
        return noErr;
    case scSoundSampleRateChangeOK:
        *static_cast<Boolean*>(info) = s.rateChangeOK;
        return noErr;
    case scSoundBitRateType:
        *static_cast<std::uint32_t*>(info) = s.bitRate;
        return noErr;
    case scCodecSettingsType:
        *static_cast<Handle*>(info) = nullptr;
        if (!s.codecSettings)
            return noErr;
        return newHandleWith(*s.codecSettings, static_cast<Handle*>(info));
    default:
        return badComponentSelector;
    }
}

OSStatus SCGetSettingsAsAtomContainer(ComponentInstance ci, QTAtomContainer* settings) {
    StandardSoundInstance* sc = standardOf(ci);
    if (sc == nullptr)
        return badComponentInstance;
    if (settings == nullptr)
        return paramErr;
    QTAtomContainer container = nullptr;
    if (OSErr err = QTNewAtomContainer(&container); err != noErr)
        return err;
    if (OSErr err = insertSettings(container, sc->settings); err != noErr) {
        QTDisposeAtomContainer(container);
        return err;
    }
    *settings = container;
    return noErr;
}

OSStatus SCSetSettingsFromAtomContainer(ComponentInstance ci, QTAtomContainer settings) {
    StandardSoundInstance* sc = standardOf(ci);
    if (sc == nullptr)
        return badComponentInstance;
    if (settings == nullptr)
        return nilHandleErr;
    QTAtom first = 0;
    if (OSErr err = QTNextChildAnyType(settings, kParentAtomIsContainer, 0, &first); err != noErr)
        return err;
    readSettings(settings, sc->settings);
    return noErr;
}

OSStatus SCRequestImmediateSettings(ComponentInstance ci) {
    StandardSoundInstance* sc = standardOf(ci);
    if (sc == nullptr)
        return badComponentInstance;
    SoundSettings& s = sc->settings;
    SoundCompressionDialogModel model(
        offeredCompressors(*sc),
        {s.compression, s.sampleRate, s.sampleSize, s.channels, s.bitRate});
    if (!SoundCompressionDialog_Presenter().runModal(model))
        return scUserCancelled;
    const SoundCompressionChoice& choice = model.choice();
    const bool changed = choice.compressor != s.compression || choice.sampleRate != s.sampleRate ||
                         choice.channels != s.channels;
    s.compression = choice.compressor;
    s.sampleRate = choice.sampleRate;
    s.sampleSize = choice.sampleSize;
    s.channels = choice.channels;
    s.bitRate = choice.bitRate;
    if (s.compression != kMPEG4AudioFormat)
        s.codecSettings.reset();
    else if (changed || !s.codecSettings)
        s.codecSettings = QuickTimeCodecs::aacCookie(int(s.sampleRate >> 16), s.channels);
    return noErr;
}
