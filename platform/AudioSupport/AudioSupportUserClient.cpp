#include "AudioSupportUserClient.h"

#include <string>

namespace {

bool ReadUInt32(CFDictionaryRef dict, const char* key, std::uint32_t* out) {
    auto number = static_cast<CFNumberRef>(CFDictionaryGetValue(dict, CFStringMakeConstant(key)));
    std::int64_t value = 0;
    if (CFGetTypeID(number) != CFNumberGetTypeID() ||
        !CFNumberGetValue(number, kCFNumberSInt64Type, &value)) {
        return false;
    }
    // The rate word is a 16.16 value that may have been stored as a signed 32-bit number.
    if (value < 0 && value >= INT32_MIN) {
        value += std::int64_t(1) << 32;
    }
    if (value < 0 || value > UINT32_MAX) {
        return false;
    }
    *out = static_cast<std::uint32_t>(value);
    return true;
}

bool ReadDevices(CFDictionaryRef dict, std::vector<std::string>* out) {
    auto array = static_cast<CFArrayRef>(
        CFDictionaryGetValue(dict, CFStringMakeConstant(kAudioSupportDevicesKey)));
    if (CFGetTypeID(array) != CFArrayGetTypeID()) {
        return false;
    }
    for (CFIndex i = 0; i < CFArrayGetCount(array); ++i) {
        auto uid = static_cast<CFStringRef>(CFArrayGetValueAtIndex(array, i));
        char text[512];
        if (CFGetTypeID(uid) != CFStringGetTypeID() ||
            !CFStringGetCString(uid, text, sizeof text, kCFStringEncodingUTF8) || text[0] == 0) {
            return false;
        }
        out->emplace_back(text);
    }
    return !out->empty();
}

bool GeometryUsable(const AudioSupportGeometry& g) {
    return g.blockFrames > 0 && g.ringBlocks >= 2 && g.deliveryFrames >= g.blockFrames &&
           g.deliveryFrames <= 0xFFFF && std::uint64_t(g.blockFrames) * g.ringBlocks <= (1u << 24);
}

} // namespace

AudioSupportUserClient::AudioSupportUserClient(std::unique_ptr<AudioSupportSource> source)
    : source_(std::move(source)) {}

AudioSupportUserClient::~AudioSupportUserClient() {
    stopSource();
}

IOReturn AudioSupportUserClient::setProperties(CFTypeRef properties) {
    std::lock_guard<std::mutex> hold(lock_);
    if (IOReturn refused = source_->admit(AudioSupportStep::SetProperties)) {
        return refused;
    }
    if (ring_) {
        return kIOReturnBusy; // the buffers are mapped with the old configuration
    }
    auto dict = static_cast<CFDictionaryRef>(properties);
    AudioSupportConfig config;
    if (CFGetTypeID(dict) != CFDictionaryGetTypeID() ||
        !ReadUInt32(dict, kAudioSupportRateKey, &config.rate) ||
        !ReadUInt32(dict, kAudioSupportChannelsKey, &config.channels) ||
        !ReadDevices(dict, &config.devices)) {
        return kIOReturnBadArgument;
    }
    if (config.rateHz() == 0 || config.channels == 0 ||
        config.channels > kAudioSupportMaxChannels) {
        return kIOReturnBadArgument;
    }
    AudioSupportGeometry geometry = source_->geometry(config);
    if (!GeometryUsable(geometry)) {
        return kIOReturnBadArgument;
    }
    layout_ = AudioSupportLayout::Make(config, geometry);
    return kIOReturnSuccess;
}

IOReturn AudioSupportUserClient::callScalarMethod(std::uint32_t selector,
                                                  const std::uint64_t* input,
                                                  std::uint32_t inputCnt, std::uint64_t* output,
                                                  std::uint32_t* outputCnt) {
    std::lock_guard<std::mutex> hold(lock_);
    switch (selector) {
    case kAudioSupportSelectorGetSizes:
        return getSizes(inputCnt, output, outputCnt);
    case kAudioSupportSelectorMapBuffers:
        return mapBuffers(input, inputCnt);
    }
    return kIOReturnUnsupported;
}

IOReturn AudioSupportUserClient::getSizes(std::uint32_t inputCnt, std::uint64_t* output,
                                          std::uint32_t* outputCnt) {
    if (IOReturn refused = source_->admit(AudioSupportStep::GetSizes)) {
        return refused;
    }
    if (!layout_) {
        return kIOReturnNotReady;
    }
    if (inputCnt != 0 || *outputCnt < 2) {
        return kIOReturnBadArgument;
    }
    output[0] = layout_->sampleBytes();
    output[1] = AudioSupportState::kSize;
    *outputCnt = 2;
    return kIOReturnSuccess;
}

IOReturn AudioSupportUserClient::mapBuffers(const std::uint64_t* input, std::uint32_t inputCnt) {
    if (IOReturn refused = source_->admit(AudioSupportStep::MapBuffers)) {
        return refused;
    }
    if (!layout_) {
        return kIOReturnNotReady;
    }
    if (ring_) {
        return kIOReturnBusy;
    }
    if (inputCnt != 4) {
        return kIOReturnBadArgument;
    }
    const std::uint64_t sampleSize = input[0], sampleAddress = input[1];
    const std::uint64_t stateSize = input[2], stateAddress = input[3];
    if (sampleSize < layout_->sampleBytes() || stateSize < AudioSupportState::kSize ||
        sampleAddress == 0 || stateAddress == 0 || sampleAddress % alignof(float) != 0 ||
        stateAddress % 8 != 0) {
        return kIOReturnBadArgument;
    }
    ring_ = std::make_unique<AudioSupportRing>(*layout_, reinterpret_cast<float*>(sampleAddress),
                                               reinterpret_cast<std::uint8_t*>(stateAddress));
    ring_->reset();
    if (IOReturn status = source_->start(ring_.get())) {
        ring_.reset();
        return status;
    }
    return kIOReturnSuccess;
}

void AudioSupportUserClient::stopSource() {
    std::lock_guard<std::mutex> hold(lock_);
    // Also without a ring: a source may already capture once it knows its geometry, before any
    // buffers are mapped.
    source_->stop();
    ring_.reset();
}

void AudioSupportUserClient::close() {
    stopSource();
}
