#include "AudioInputTool/AudioInputUtils.h"

#include "core/stddebug.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

#if defined(AUDIOINPUT_REPORTS_FAILURES)
#endif

// Reports through Debug in the action's build; the application's build is silent.
OSStatus Reported(const char* call, OSStatus status, int thrown, int line) {
#if defined(AUDIOINPUT_REPORTS_FAILURES)
    Debug(call, status, kAudioInputUtilsFile, std::to_string(line).c_str(), thrown, 0);
#else
    (void)call;
    (void)thrown;
    (void)line;
#endif
    return status;
}

// A failed platform call, reported as a throw; passes the status on.
OSStatus Thrown(const char* call, OSStatus status, int line = __builtin_LINE()) {
    return Reported(call, status, 1, line);
}

// A note or a tolerated failure, reported as a trace.
OSStatus Traced(const char* call, OSStatus status, int line = __builtin_LINE()) {
    return Reported(call, status, 0, line);
}

std::string TextOf(CFStringRef string) {
    const char* text = CFStringGetCStringPtr(string, kCFStringEncodingUTF8);
    return text ? text : "";
}

template <class T>
OSStatus GetDeviceValue(AudioDeviceID device, UInt32 channel, bool isInput,
                        AudioDevicePropertyID property, T* value) {
    UInt32 size = sizeof(T);
    return AudioDeviceGetProperty(device, channel, isInput, property, &size, value);
}

// Reads an array property of a device side, as large as the device says it is. On failure
// *failedCall names the call that failed.
template <class T>
OSStatus GetDeviceArray(AudioDeviceID device, bool isInput, AudioDevicePropertyID property,
                        std::vector<T>* items, const char** failedCall) {
    UInt32 size = 0;
    OSStatus status = AudioDeviceGetPropertyInfo(device, 0, isInput, property, &size, nullptr);
    if (status != noErr) {
        *failedCall = "AudioDeviceGetPropertyInfo";
        return status;
    }
    items->assign(size / sizeof(T), T{});
    status = AudioDeviceGetProperty(device, 0, isInput, property, &size, items->data());
    if (status != noErr) {
        *failedCall = "AudioDeviceGetProperty";
        return status;
    }
    items->resize(size / sizeof(T));
    return noErr;
}

OSStatus GetDeviceString(AudioDeviceID device, AudioDevicePropertyID property, std::string* text) {
    CFStringRef string = nullptr;
    const OSStatus status = GetDeviceValue(device, 0, false, property, &string);
    if (status != noErr)
        return status;
    *text = TextOf(string);
    CFRelease(string);
    return noErr;
}

// Whether any stream of the side reports the wanted direction.
bool HasStream(AudioDeviceID device, bool isInput) {
    std::vector<AudioStreamID> streams;
    const char* failed = nullptr;
    if (const OSStatus status =
            GetDeviceArray(device, isInput, kAudioDevicePropertyStreams, &streams, &failed);
        status != noErr) {
        Thrown(failed, status);
        return false;
    }
    for (auto stream : streams) {
        UInt32 direction = 0;
        UInt32 size = sizeof(direction);
        if (const OSStatus status =
                AudioStreamGetProperty(stream, 0, kAudioStreamPropertyDirection, &size, &direction);
            status != noErr) {
            Thrown("AudioStreamGetProperty", status);
            return false;
        }
        if ((direction != 0) == isInput)
            return true;
    }
    return false;
}

OSStatus GetDeviceList(bool inputs, std::vector<std::string>* names, std::vector<std::string>* uids,
                       UInt32* count) {
    UInt32 size = 0;
    OSStatus status = AudioHardwareGetPropertyInfo(kAudioHardwarePropertyDevices, &size, nullptr);
    if (status != noErr)
        return Thrown("AudioHardwareGetPropertyInfo", status);
    std::vector<AudioDeviceID> devices(size / sizeof(AudioDeviceID));
    status = AudioHardwareGetProperty(kAudioHardwarePropertyDevices, &size, devices.data());
    if (status != noErr)
        return Thrown("AudiodHardwareGetProperty", status);
    devices.resize(size / sizeof(AudioDeviceID));

    std::vector<std::string> foundNames, foundUIDs;
    for (auto device : devices) {
        if (!(inputs ? AI_HasInputStream(device) : AI_HasOutputStream(device)))
            continue;
        std::string name, uid;
        status = GetDeviceString(device, kAudioDevicePropertyDeviceNameCFString, &name);
        if (status == noErr)
            status = GetDeviceString(device, kAudioDevicePropertyDeviceUID, &uid);
        if (status != noErr)
            return Thrown("AudioDeviceGetProperty", status);
        foundNames.push_back(std::move(name));
        foundUIDs.push_back(std::move(uid));
    }
    *count = UInt32(foundNames.size());
    *names = std::move(foundNames);
    *uids = std::move(foundUIDs);
    return noErr;
}

// The input side's nominal rate ranges; -1 when they cannot be held in memory.
OSStatus GetRateRanges(AudioDeviceID device, std::vector<AudioValueRange>* ranges) {
    const char* failed = nullptr;
    try {
        const OSStatus status = GetDeviceArray(
            device, true, kAudioDevicePropertyAvailableNominalSampleRates, ranges, &failed);
        return status == noErr ? noErr : Thrown(failed, status);
    } catch (const std::bad_alloc&) {
        return Thrown("unable to alloc memory", -1);
    }
}

// Marks the first stream of one channel's stream-usage record on for the procedure.
OSStatus EnableChannel(AudioDeviceID device, UInt32 channel, AudioDeviceIOProc proc) {
    UInt32 size = 0;
    OSStatus status = AudioDeviceGetPropertyInfo(
        device, channel, true, kAudioDevicePropertyIOProcStreamUsage, &size, nullptr);
    if (status != noErr)
        return Thrown("AudioDeviceGetPropertyInfo", status);
    const size_t header = offsetof(AudioHardwareIOProcStreamUsage, mStreamIsOn);
    std::vector<unsigned char> record(
        std::max<size_t>(size, sizeof(AudioHardwareIOProcStreamUsage)));
    auto* usage = reinterpret_cast<AudioHardwareIOProcStreamUsage*>(record.data());
    usage->mIOProc = reinterpret_cast<void*>(proc);
    status = AudioDeviceGetProperty(device, channel, true, kAudioDevicePropertyIOProcStreamUsage,
                                    &size, usage);
    if (status != noErr)
        return Thrown("AudioDeviceGetProperty", status);
    if (size > header && usage->mNumberStreams > 0)
        usage->mStreamIsOn[0] = 1;
    status = AudioDeviceSetProperty(device, nullptr, channel, true,
                                    kAudioDevicePropertyIOProcStreamUsage, size, usage);
    if (status != noErr)
        return Thrown("AudioDeviceSetProperty", status);
    return noErr;
}

OSStatus Deinterleave(const float* interleaved, UInt32 size, float* left, float* right,
                      float scale) {
    constexpr UInt32 kStereoFrame = 2 * sizeof(float);
    if (size % kStereoFrame != 0)
        return 1;
    const UInt32 frames = size / kStereoFrame;
    for (UInt32 i = 0; i < frames; ++i) {
        left[i] = interleaved[2 * i] * scale;
        right[i] = interleaved[2 * i + 1] * scale;
    }
    return noErr;
}

} // namespace

// ---- devices ----

OSStatus AI_GetDeviceWithUID(const std::string& uid, AudioDeviceID* device) {
    CFStringRef string =
        CFStringCreateWithCString(kCFAllocatorDefault, uid.c_str(), kCFStringEncodingUTF8);
    AudioDeviceID found = kAudioDeviceUnknown;
    AudioValueTranslation translation{&string, sizeof(string), &found, sizeof(found)};
    UInt32 size = sizeof(translation);
    const OSStatus status =
        AudioHardwareGetProperty(kAudioHardwarePropertyDeviceForUID, &size, &translation);
    CFRelease(string);
    *device = status == noErr ? found : kAudioDeviceUnknown;
    return status == noErr ? noErr : Thrown("AudioHardwareGetProperty", status);
}

OSStatus AI_GetDeviceName(AudioDeviceID deviceID, std::string* deviceName) {
    const OSStatus status =
        GetDeviceString(deviceID, kAudioDevicePropertyDeviceNameCFString, deviceName);
    return status == noErr ? noErr : Thrown("AudioDeviceGetProperty", status);
}

OSStatus AI_GetDeviceUID(AudioDeviceID deviceID, std::string* uid) {
    return GetDeviceString(deviceID, kAudioDevicePropertyDeviceUID, uid);
}

OSStatus AI_GetDefaultDevice(AudioDeviceID* device) {
    UInt32 size = sizeof(*device);
    return AudioHardwareGetProperty(kAudioHardwarePropertyDefaultInputDevice, &size, device);
}

OSStatus AI_GetDefaultOutputDevice(AudioDeviceID* device) {
    UInt32 size = sizeof(*device);
    return AudioHardwareGetProperty(kAudioHardwarePropertyDefaultOutputDevice, &size, device);
}

// ---- channels and streams ----

OSStatus AI_GetNumChannels(AudioDeviceID device, UInt32* num) {
    // Offered: the engine's usual float stereo; the device answers with its own channels.
    AudioStreamBasicDescription format{};
    format.mSampleRate = 44100.0;
    format.mFormatID = kAudioFormatLinearPCM;
    format.mFormatFlags = kAudioFormatFlagsNativeFloatPacked;
    format.mBytesPerPacket = 8;
    format.mFramesPerPacket = 1;
    format.mBytesPerFrame = 8;
    format.mChannelsPerFrame = 2;
    format.mBitsPerChannel = 32;
    const OSStatus status =
        GetDeviceValue(device, 0, true, kAudioDevicePropertyStreamFormatMatch, &format);
    if (status != noErr)
        return Thrown("AudioDeviceGetProperty", status);
    *num = format.mChannelsPerFrame;
    return noErr;
}

bool AI_HasInputStream(AudioDeviceID audioDevice) {
    return HasStream(audioDevice, true);
}

bool AI_HasOutputStream(AudioDeviceID audioDevice) {
    return HasStream(audioDevice, false);
}

bool AI_SupportsStereo(AudioDeviceID device) {
    Boolean writable = false;
    const OSStatus status = AudioDeviceGetPropertyInfo(
        device, 0, true, kAudioDevicePropertyPreferredChannelsForStereo, nullptr, &writable);
    if (status != noErr) {
        Thrown("AudioHardwareGetPropertyInfo", status);
        return false;
    }
    return writable != 0;
}

OSStatus AI_StreamsEnable(AudioDeviceID device, AudioDeviceIOProc proc) {
    if (!AI_SupportsStereo(device))
        return EnableChannel(device, 1, proc);
    UInt32 pair[2] = {1, 2};
    const OSStatus status =
        GetDeviceValue(device, 0, true, kAudioDevicePropertyPreferredChannelsForStereo, &pair);
    if (status != noErr)
        return Thrown("AudioDeviceGetProperty", status);
    for (UInt32 channel : pair)
        if (const OSStatus enabled = EnableChannel(device, channel, proc); enabled != noErr)
            return enabled;
    return noErr;
}

// ---- device lists ----

OSStatus AI_GetListOfInputDevices(std::vector<std::string>* deviceDescriptions,
                                  std::vector<std::string>* uids, UInt32* count) {
    return GetDeviceList(true, deviceDescriptions, uids, count);
}

OSStatus AI_GetListOfOutputDevices(std::vector<std::string>* deviceDescriptions,
                                   std::vector<std::string>* uids, UInt32* count) {
    return GetDeviceList(false, deviceDescriptions, uids, count);
}

#if !defined(AUDIOINPUT_REPORTS_FAILURES)
OSStatus AI_GetListOfDataSources(const std::string& uid, bool isInput,
                                 std::vector<std::string>* names, std::vector<UInt32>* ids,
                                 UInt32* count) {
    names->clear();
    ids->clear();
    *count = 0;
    AudioDeviceID device = kAudioDeviceUnknown;
    OSStatus status = AI_GetDeviceWithUID(uid, &device);
    if (status != noErr)
        return status;
    const char* failed = nullptr;
    status = GetDeviceArray(device, isInput, kAudioDevicePropertyDataSources, ids, &failed);
    if (status != noErr) {
        ids->clear();
        return status;
    }
    *count = UInt32(ids->size());
    for (UInt32 id : *ids) {
        CFStringRef name = nullptr;
        AudioValueTranslation translation{&id, sizeof(id), &name, sizeof(name)};
        UInt32 size = sizeof(translation);
        status = AudioDeviceGetProperty(device, 0, isInput,
                                        kAudioDevicePropertyDataSourceNameForIDCFString, &size,
                                        &translation);
        if (status != noErr)
            return status;
        names->push_back(TextOf(name));
        CFRelease(name);
    }
    return noErr;
}
#endif

// ---- sample rates ----

#if defined(AUDIOINPUT_REPORTS_FAILURES)
OSStatus AI_GetBestSampleRate(AudioDeviceID device, Float64* rate) {
    Traced("AI_GetBestSampleRate", noErr);
    std::vector<AudioValueRange> ranges;
    if (const OSStatus status = GetRateRanges(device, &ranges); status != noErr)
        return status;
    Float64 best = 0.0;
    for (const auto& range : ranges)
        best = std::max(best, range.mMaximum);
    *rate = best;
    return noErr;
}
#else
OSStatus AI_GetClosestSampleRate(AudioDeviceID device, Float64* rate) {
    std::vector<AudioValueRange> ranges;
    if (const OSStatus status = GetRateRanges(device, &ranges); status != noErr)
        return status;
    const Float64 wanted = *rate;
    Float64 best = 0.0;
    Float64 bestDistance = 1000000.0;
    for (const auto& range : ranges) {
        const Float64 distance = std::fabs(range.mMaximum - wanted);
        if (best == 0.0 || (distance < bestDistance && range.mMaximum >= wanted)) {
            best = range.mMaximum;
            bestDistance = distance;
        }
    }
    *rate = best;
    return noErr;
}
#endif

// ---- gain ----

bool AI_SupportsGain(AudioDeviceID device) {
    std::vector<AudioStreamID> streams;
    const char* failed = nullptr;
    if (GetDeviceArray(device, true, kAudioDevicePropertyStreams, &streams, &failed) != noErr)
        return false;
    OSStatus status = noErr;
    Boolean writable = false;
    for (UInt32 channel = 0; channel <= streams.size(); ++channel) {
        writable = false;
        status = AudioDeviceGetPropertyInfo(device, channel, true,
                                            kAudioDevicePropertyVolumeDecibels, nullptr, &writable);
        if (status == noErr && writable)
            break;
    }
    return status == noErr && writable;
}

OSStatus AI_GetGain(AudioDeviceID device, Float32* outGain) {
    std::vector<AudioStreamID> streams;
    const char* failed = nullptr;
    OSStatus status = GetDeviceArray(device, true, kAudioDevicePropertyStreams, &streams, &failed);
    if (status != noErr)
        return Thrown("AudioDeviceGetPropertyInfo", status);
    for (UInt32 channel = 0; channel <= streams.size(); ++channel) {
        AudioValueRange range{};
        status =
            GetDeviceValue(device, channel, true, kAudioDevicePropertyVolumeRangeDecibels, &range);
        if (status != noErr)
            continue;
        Float32 volume = 0.0f;
        status = GetDeviceValue(device, channel, true, kAudioDevicePropertyVolumeDecibels, &volume);
        if (status != noErr)
            return Thrown("AudioDeviceGetPropertyInfo", status);
        // A range without width has only one volume: the whole of it.
        const double span = range.mMaximum - range.mMinimum;
        *outGain = span > 0.0 ? Float32((volume - range.mMinimum) / span) : 1.0f;
        return noErr;
    }
    return status;
}

OSStatus AI_SetGain(AudioDeviceID device, Float32 scalar) {
    UInt32 channels = 0;
    OSStatus status = AI_GetNumChannels(device, &channels);
    if (status != noErr)
        return Thrown("AI_GetNumChannels", status);
    for (UInt32 channel = 0; channel <= channels; ++channel) {
        status = noErr;
        AudioValueRange range{};
        if (GetDeviceValue(device, channel, true, kAudioDevicePropertyVolumeRangeDecibels,
                           &range) != noErr)
            continue;
        const Float32 decibels =
            Float32(range.mMinimum + scalar * (range.mMaximum - range.mMinimum));
        Boolean writable = false;
        status = AudioDeviceGetPropertyInfo(device, channel, true,
                                            kAudioDevicePropertyVolumeDecibels, nullptr, &writable);
        if (status != noErr) {
            Traced("AudioDeviceGetPropertyInfo", status);
            continue;
        }
        if (!writable)
            continue;
        status =
            AudioDeviceSetProperty(device, nullptr, channel, true,
                                   kAudioDevicePropertyVolumeDecibels, sizeof(decibels), &decibels);
        if (status != noErr)
            Traced("AudioDeviceSetProperty", status);
    }
    return status;
}

namespace {

// The cube law of the mixer's percent scale: a fraction p of the normal volume is 60 log10 p dB.
double DecibelsOfPercent(double fraction) {
    return fraction > 0.0 ? 60.0 * std::log10(fraction) : -HUGE_VAL;
}

double PercentOfDecibels(double decibels) {
    return std::pow(10.0, decibels / 60.0);
}

} // namespace

Float32 AI_GainOfLevel(const AudioValueRange& decibels, Float32 level) {
    const double span = decibels.mMaximum - decibels.mMinimum;
    if (!(span > 0.0))
        return 1.0f;
    const double normal = PercentOfDecibels(std::clamp(0.0, decibels.mMinimum, decibels.mMaximum));
    const double top = PercentOfDecibels(decibels.mMaximum);
    const double at = std::clamp(double(level), 0.0, 1.0);
    const double percent =
        at <= 0.5 ? 2.0 * at * normal : normal + (at - 0.5) * 2.0 * (top - normal);
    const double wanted =
        std::clamp(DecibelsOfPercent(percent), decibels.mMinimum, decibels.mMaximum);
    return Float32((wanted - decibels.mMinimum) / span);
}

OSStatus AI_GetGainOfLevel(AudioDeviceID device, Float32 level, Float32* outGain) {
    UInt32 channels = 0;
    OSStatus status = AI_GetNumChannels(device, &channels);
    if (status != noErr)
        return Thrown("AI_GetNumChannels", status);
    for (UInt32 channel = 0; channel <= channels; ++channel) {
        AudioValueRange range{};
        status =
            GetDeviceValue(device, channel, true, kAudioDevicePropertyVolumeRangeDecibels, &range);
        if (status == noErr) {
            *outGain = AI_GainOfLevel(range, level);
            return noErr;
        }
    }
    return status;
}

// ---- buffer lists and audio units ----

std::size_t AI_CalculateByteSize(UInt32 inNumberBuffers) {
    return std::max(sizeof(AudioBufferList),
                    offsetof(AudioBufferList, mBuffers) + inNumberBuffers * sizeof(AudioBuffer));
}

AudioBufferList* AI_CreateBufferList(UInt32 inNumberBuffers) {
    const std::size_t size = AI_CalculateByteSize(inNumberBuffers);
    void* memory = nullptr;
    const long page = sysconf(_SC_PAGESIZE);
    if (posix_memalign(&memory, page > 0 ? std::size_t(page) : 4096, size) != 0) {
        Thrown("NULL", 1);
        return nullptr;
    }
    std::memset(memory, 0, size);
    auto* list = static_cast<AudioBufferList*>(memory);
    list->mNumberBuffers = inNumberBuffers;
    return list;
}

OSStatus MatchAUFormats(AudioUnit* theUnit, AudioStreamBasicDescription* theDesc,
                        UInt32 theInputBus) {
    UInt32 size = 0;
    OSStatus status = AudioUnitGetPropertyInfo(*theUnit, kAudioUnitProperty_StreamFormat,
                                               kAudioUnitScope_Output, 0, &size, nullptr);
    if (status != noErr)
        return Thrown("AudioUnitGetPropertyInfo", status);
    size = sizeof(*theDesc);
    status = AudioUnitGetProperty(*theUnit, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output,
                                  0, theDesc, &size);
    if (status != noErr)
        return Thrown("AudioUnitGetProperty", status);
    status = AudioUnitSetProperty(*theUnit, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input,
                                  theInputBus, theDesc, sizeof(*theDesc));
    if (status != noErr)
        return Thrown("AudioUnitSetProperty", status);
    return noErr;
}

OSStatus GetDefaultAU(AudioUnit* theOutputUnit) {
    const AudioComponentDescription description{
        kAudioUnitType_Output, kAudioUnitSubType_DefaultOutput, kAudioUnitManufacturer_Apple, 0, 0};
    AudioComponent component = AudioComponentFindNext(nullptr, &description);
    if (!component)
        return Thrown("AudioComponentFindNext", 1);
    const OSStatus status = AudioComponentInstanceNew(component, theOutputUnit);
    return status == noErr ? noErr : Thrown("AudioComponentInstanceNew", status);
}

OSStatus SetMixerBusCount(AudioUnit unit, UInt32 inBusCount) {
    const OSStatus status =
        AudioUnitSetProperty(unit, kAudioUnitProperty_ElementCount, kAudioUnitScope_Input, 0,
                             &inBusCount, sizeof(inBusCount));
    return status == noErr ? noErr : Thrown("AudioUnitSetProperty", status);
}

UInt32 AudioUnitGetNumParameters(AudioUnit inComponentInstance, AudioUnitScope inScope) {
    UInt32 size = 0;
    const OSStatus status = AudioUnitGetPropertyInfo(
        inComponentInstance, kAudioUnitProperty_ParameterList, inScope, 0, &size, nullptr);
    if (status != noErr) {
        Thrown("AudioUnitGetPropertyInfo", status);
        return 0;
    }
    return size / UInt32(sizeof(AudioUnitParameterID));
}

AudioUnitParameterID* AudioUnitCreateParameterList(AudioUnit inComponentInstance,
                                                   AudioUnitScope inScope,
                                                   UInt32* outNumParameters) {
    *outNumParameters = AudioUnitGetNumParameters(inComponentInstance, inScope);
    if (*outNumParameters == 0)
        return nullptr;
    UInt32 size = *outNumParameters * UInt32(sizeof(AudioUnitParameterID));
    auto* list = static_cast<AudioUnitParameterID*>(std::malloc(size));
    if (!list) {
        *outNumParameters = 0;
        return nullptr;
    }
    const OSStatus status = AudioUnitGetProperty(
        inComponentInstance, kAudioUnitProperty_ParameterList, inScope, 0, list, &size);
    if (status != noErr) {
        Thrown("AudioUnitGetProperty", status);
        std::free(list);
        *outNumParameters = 0;
        return nullptr;
    }
    *outNumParameters = size / UInt32(sizeof(AudioUnitParameterID));
    return list;
}

// ---- samples ----

OSStatus AI_DeinterleaveFloat(const float* interleaved, UInt32 size, float* left, float* right) {
    return Deinterleave(interleaved, size, left, right, 1.0f);
}

OSStatus AI_DeinterleaveFloatAndLamify(const float* interleaved, UInt32 size, float* left,
                                       float* right) {
    return Deinterleave(interleaved, size, left, right, 32768.0f);
}

OSStatus AI_LimitFloat(float* bufferIn, UInt32 size, float maxIn) {
    if (size % sizeof(float) != 0)
        return Thrown("bad buffer size", 1);
    const UInt32 count = size / UInt32(sizeof(float));
    // Runs of a fixed length, a shape the compiler turns into vector code.
    constexpr UInt32 kRun = 16;
    UInt32 i = 0;
    for (; i + kRun <= count; i += kRun)
        for (UInt32 j = 0; j < kRun; ++j)
            bufferIn[i + j] = std::clamp(bufferIn[i + j], -maxIn, maxIn);
    for (; i < count; ++i)
        bufferIn[i] = std::clamp(bufferIn[i], -maxIn, maxIn);
    return noErr;
}

// ---- diagnostics ----

void AI_PrintStreamDesc(const AudioStreamBasicDescription* inDesc) {
    if (!inDesc) {
        std::printf("Can't print a NULL desc!\n");
        return;
    }
    const char id[4] = {char(inDesc->mFormatID >> 24), char(inDesc->mFormatID >> 16),
                        char(inDesc->mFormatID >> 8), char(inDesc->mFormatID)};
    std::printf("- - - - - - - - - - - - - - - - - - - -\n");
    std::printf("  Sample Rate:%f\n", inDesc->mSampleRate);
    std::printf("  Format ID:%.*s\n", 4, id);
    std::printf("  Format Flags:%lX\n", static_cast<unsigned long>(inDesc->mFormatFlags));
    std::printf("  Bytes per Packet:%ld\n", static_cast<long>(inDesc->mBytesPerPacket));
    std::printf("  Frames per Packet:%ld\n", static_cast<long>(inDesc->mFramesPerPacket));
    std::printf("  Bytes per Frame:%ld\n", static_cast<long>(inDesc->mBytesPerFrame));
    std::printf("  Channels per Frame:%ld\n", static_cast<long>(inDesc->mChannelsPerFrame));
    std::printf("  Bits per Channel:%ld\n", static_cast<long>(inDesc->mBitsPerChannel));
    std::printf("- - - - - - - - - - - - - - - - - - - -\n");
}

void DumpBufferFloat32(const float* buffer, UInt32 start, UInt32 size) {
    for (UInt32 i = start; i < start + size; ++i)
        std::printf("%d, %f\n", int(i), double(buffer[i]));
}

void DumpBufferInt16(const SInt16* buffer, UInt32 start, UInt32 size) {
    for (UInt32 i = start; i < start + size; ++i)
        std::printf("%d, %d\n", int(i), int(buffer[i]));
}
