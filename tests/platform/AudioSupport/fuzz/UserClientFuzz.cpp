// What a client sends the system-audio service is outside its control: any configuration
// dictionary and any scalar call must be answered with a status, never a crash.
#include "AudioSupport/AudioSupportSteppedWriter.h"
#include "AudioSupport/AudioSupportUserClient.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

CFTypeRef MakeValue(const std::uint8_t* data, std::size_t size, std::size_t* used) {
    if (size < 5) {
        *used = size;
        return nullptr;
    }
    std::int32_t n;
    std::memcpy(&n, data + 1, 4);
    *used = 5;
    switch (data[0] % 4) {
    case 0:
        return CFNumberCreate(kCFAllocatorDefault, kCFNumberSInt32Type, &n);
    case 1: {
        std::size_t len = std::min<std::size_t>(std::uint32_t(n) % 64, size - 5);
        std::string text(reinterpret_cast<const char*>(data + 5), len);
        *used += len;
        return CFStringCreateWithCString(kCFAllocatorDefault, text.c_str(), kCFStringEncodingUTF8);
    }
    case 2: {
        CFMutableArrayRef a = CFArrayCreateMutable(kCFAllocatorDefault, 0, &kCFTypeArrayCallBacks);
        for (int i = 0; i < (n & 3); ++i) {
            std::size_t more = 0;
            CFTypeRef v = MakeValue(data + *used, size - *used, &more);
            *used += more;
            if (v != nullptr) {
                CFArrayAppendValue(a, v);
                CFRelease(v);
            }
        }
        return a;
    }
    default:
        return nullptr;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto writer = std::make_shared<AudioSupportSteppedWriter>();
    AudioSupportUserClient client(AudioSupportSteppedWriter::MakeSource(writer));
    const char* keys[] = {"IOAudioSampleRate", "IOAudioNumChannels", "IOAudioDevices"};
    CFMutableDictionaryRef d = CFDictionaryCreateMutable(
        kCFAllocatorDefault, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
    std::size_t at = 0;
    for (const char* key : keys) {
        std::size_t used = 0;
        CFTypeRef v = MakeValue(data + at, size - at, &used);
        at += used;
        if (v != nullptr) {
            CFDictionarySetValue(d, CFStringMakeConstant(key), v);
            CFRelease(v);
        }
    }
    client.setProperties(d);
    CFRelease(d);
    std::uint64_t out[4] = {};
    std::uint32_t outCnt = at < size ? data[at] % 5 : 2;
    std::uint32_t selector = at + 1 < size ? data[at + 1] % 3 : 0;
    if (selector != 1) { // mapping takes addresses, which only a real client can give
        client.callScalarMethod(selector, nullptr, 0, out, &outCnt);
    }
    if (client.callScalarMethod(0, nullptr, 0, out, &(outCnt = 2)) == kIOReturnSuccess &&
        out[0] <= (1u << 24)) {
        std::vector<std::uint64_t> samples(out[0] / 8 + 1), state(out[1] / 8 + 1);
        const std::uint64_t in[4] = {out[0], reinterpret_cast<std::uint64_t>(samples.data()),
                                     out[1], reinterpret_cast<std::uint64_t>(state.data())};
        std::uint32_t none = 0;
        if (client.callScalarMethod(1, in, 4, nullptr, &none) == kIOReturnSuccess) {
            writer->writeBlocks(3);
        }
    }
    client.close();
    return 0;
}
