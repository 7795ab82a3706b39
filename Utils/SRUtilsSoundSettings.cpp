// QuickTime sound settings: the default settings containers of each format kind, the reader that
// turns a container back into an AudioSettings record, and the console dumps of a container and
// of an audio unit's parameters.

#include "Utils/SRUtils.h"

#include "Foundation/Log.h"
#include "QuickTime/SoundComponents.h"
#include "QuickTime/StandardCompression.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr UnsignedFixed kRate44100 = UnsignedFixed(44100) << 16;
// A parameter meant for expert users only.
constexpr UInt32 kExpertModeFlag = 0x04000000;

// Closes the component when the scope ends.
class OpenedComponent {
public:
    OpenedComponent(OSType type, OSType subtype) {
        if (OpenADefaultComponent(type, subtype, &instance_) != noErr)
            instance_ = nullptr;
    }
    ~OpenedComponent() {
        if (instance_ != nullptr)
            CloseComponent(instance_);
    }
    OpenedComponent(const OpenedComponent&) = delete;
    OpenedComponent& operator=(const OpenedComponent&) = delete;
    ComponentInstance get() const { return instance_; }
    explicit operator bool() const { return instance_ != nullptr; }

private:
    ComponentInstance instance_ = nullptr;
};

bool isAACKind(std::uint32_t kind) {
    return kind == kSRSettingsKindMOV || kind == kSRSettingsKindMPEG4;
}

std::string fourCharText(long code) {
    std::string text(4, ' ');
    for (int i = 0; i < 4; ++i) {
        const char c = char((std::uint32_t(code) >> (24 - 8 * i)) & 0xFF);
        text[std::size_t(i)] = (c >= 0x20 && c < 0x7F) ? c : '?';
    }
    return text;
}

OSErr dumpAtom(QTAtomContainer container, QTAtom atom, int depth) {
    QTAtomType type = 0;
    QTAtomID id = 0;
    OSErr status = QTGetAtomTypeAndID(container, atom, &type, &id);
    if (status != noErr)
        return status;
    Foundation::log(std::string(std::size_t(depth) * 2, ' ') + "'" + fourCharText(type) + "' " +
                    std::to_string(id));
    QTAtom child = 0;
    for (;;) {
        status = QTNextChildAnyType(container, atom, child, &child);
        if (status != noErr || child == 0)
            return status;
        status = dumpAtom(container, child, depth + 1);
        if (status != noErr)
            return status;
    }
}

} // namespace

Handle SRUtils::getDefaultAACCookie() {
    OpenedComponent compressor(kSoundCompressor, kMPEG4AudioFormat);
    if (!compressor)
        return nullptr;
    UnsignedFixed rate = kRate44100;
    short channels = 2;
    SoundComponentSetInfo(compressor.get(), nullptr, siCompressionSampleRate, &rate);
    SoundComponentSetInfo(compressor.get(), nullptr, siCompressionChannels, &channels);
    Handle cookie = nullptr;
    if (SoundComponentGetInfo(compressor.get(), nullptr, siDecompressionParams, &cookie) != noErr)
        return nullptr;
    return cookie;
}

QTAtomContainer SRUtils::getQTAtomDefaults(std::uint32_t kind) {
    OpenedComponent sc(StandardCompressionType, StandardCompressionSubTypeSound);
    if (!sc)
        return nullptr;
    OSType format = kIMACompression;
    Handle cookie = nullptr;
    if (isAACKind(kind)) {
        Boolean yes = true;
        SCSetInfo(sc.get(), scSoundVBRCompressionOK, &yes);
        SCSetInfo(sc.get(), scSoundSampleRateChangeOK, &yes);
        format = kMPEG4AudioFormat;
        cookie = getDefaultAACCookie();
    }
    UnsignedFixed rate = kRate44100;
    short sampleSize = 16;
    short channels = 2;
    SCSetInfo(sc.get(), scSoundSampleRateType, &rate);
    SCSetInfo(sc.get(), scSoundSampleSizeAltType, &sampleSize);
    SCSetInfo(sc.get(), scSoundChannelCountType, &channels);
    SCSetInfo(sc.get(), scSoundCompressionType, &format);
    SCSetInfo(sc.get(), scCodecSettingsType, &cookie); // the component keeps a copy
    if (cookie != nullptr)
        DisposeHandle(cookie);
    QTAtomContainer settings = nullptr;
    if (SCGetSettingsAsAtomContainer(sc.get(), &settings) != noErr)
        return nullptr;
    return settings;
}

OSStatus SRUtils::getSettings(AudioSettings* settings, Handle* cookie, QTAtomContainer container) {
    if (container == nullptr || settings == nullptr)
        return noErr;
    OpenedComponent sc(StandardCompressionType, StandardCompressionSubTypeSound);
    if (!sc)
        return noErr;
    // A container the component cannot take leaves its own settings; callers get those.
    SCSetSettingsFromAtomContainer(sc.get(), container);

    OSType format = 0;
    UnsignedFixed rate = 0;
    short sampleSize = 0;
    short channels = 0;
    SCGetInfo(sc.get(), scSoundCompressionType, &format);
    if (format != 0) {
        SCGetInfo(sc.get(), scSoundSampleRateType, &rate);
        SCGetInfo(sc.get(), scSoundSampleSizeAltType, &sampleSize);
        SCGetInfo(sc.get(), scSoundChannelCountType, &channels);
        SCGetInfo(sc.get(), scSoundCompressionType, &format);
    }
    if (cookie != nullptr) {
        if (OSStatus status = SCGetInfo(sc.get(), scCodecSettingsType, cookie); status != noErr)
            return status;
    }
    AudioSettings read;
    read.format = format;
    read.numChannels = channels;
    read.sampleSize = sampleSize;
    read.sampleRate = rate;
    *settings = read;
    return noErr;
}

OSErr SRUtils::dumpQTAtoms(QTAtomContainer container) {
    return dumpAtom(container, kParentAtomIsContainer, 0);
}

void SRUtils::dumpParametersForAudioUnit(AudioUnit unit, AudioUnitScope scope) {
    UInt32 size = 0;
    if (AudioUnitGetPropertyInfo(unit, kAudioUnitProperty_ParameterList, scope, 0, &size,
                                 nullptr) != noErr ||
        size == 0)
        return;
    std::vector<AudioUnitParameterID> ids(size / sizeof(AudioUnitParameterID));
    size = UInt32(ids.size() * sizeof(AudioUnitParameterID));
    if (AudioUnitGetProperty(unit, kAudioUnitProperty_ParameterList, scope, 0, ids.data(), &size) !=
        noErr)
        return;
    ids.resize(std::min<std::size_t>(ids.size(), size / sizeof(AudioUnitParameterID)));
    char line[160];
    for (AudioUnitParameterID id : ids) {
        Foundation::log("ID: " + std::to_string(id));
        AudioUnitParameterInfo info{};
        UInt32 infoSize = sizeof info;
        if (AudioUnitGetProperty(unit, kAudioUnitProperty_ParameterInfo, scope, id, &info,
                                 &infoSize) != noErr)
            continue;
        const std::string name(info.name, strnlen(info.name, sizeof info.name));
        Foundation::log("Expert mode: " + std::to_string(info.flags & kExpertModeFlag));
        Foundation::log("ID: " + std::to_string(id) + " Name: " + name);
        Foundation::log("unit: " + std::to_string(info.unit));
        std::snprintf(line, sizeof line, "values: %f, %f, %f", double(info.minValue),
                      double(info.defaultValue), double(info.maxValue));
        Foundation::log(line);
    }
}
