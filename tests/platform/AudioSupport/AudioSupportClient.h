#pragma once
// A bare client of the system-audio service for tests: opens it, configures it and maps
// buffers of its own, reading the state block's big-endian words back.

#include "AudioSupport/AudioSupportProtocol.h"
#include "IOKit/IOKitLib.h"

#include <endian.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

struct AudioSupportTestClient {
    io_connect_t connect = 0;
    std::vector<std::uint64_t> samples; // 8-byte aligned storage
    std::vector<std::uint64_t> state;

    ~AudioSupportTestClient() { close(); }

    IOReturn open(std::uint32_t type = 0) {
        io_service_t service = IOServiceGetMatchingService(
            kIOMasterPortDefault, IOServiceMatching(kAudioSupportClassName));
        if (service == 0) {
            return kIOReturnNoDevice;
        }
        IOReturn status = IOServiceOpen(service, mach_task_self(), type, &connect);
        IOObjectRelease(service);
        return status;
    }
    void close() {
        if (connect != 0) {
            IOServiceClose(connect);
            connect = 0;
        }
    }
    IOReturn configure(std::int32_t rate, std::int32_t channels, std::vector<std::string> devices) {
        CFMutableDictionaryRef d =
            CFDictionaryCreateMutable(kCFAllocatorDefault, 0, &kCFTypeDictionaryKeyCallBacks,
                                      &kCFTypeDictionaryValueCallBacks);
        CFNumberRef r = CFNumberCreate(kCFAllocatorDefault, kCFNumberSInt32Type, &rate);
        CFNumberRef c = CFNumberCreate(kCFAllocatorDefault, kCFNumberSInt32Type, &channels);
        CFMutableArrayRef a = CFArrayCreateMutable(kCFAllocatorDefault, 0, &kCFTypeArrayCallBacks);
        for (auto& uid : devices) {
            CFStringRef s =
                CFStringCreateWithCString(kCFAllocatorDefault, uid.c_str(), kCFStringEncodingUTF8);
            CFArrayAppendValue(a, s);
            CFRelease(s);
        }
        CFDictionarySetValue(d, CFSTR("IOAudioSampleRate"), r);
        CFDictionarySetValue(d, CFSTR("IOAudioNumChannels"), c);
        CFDictionarySetValue(d, CFSTR("IOAudioDevices"), a);
        CFRelease(r);
        CFRelease(c);
        CFRelease(a);
        IOReturn status = IOConnectSetCFProperties(connect, d);
        CFRelease(d);
        return status;
    }
    IOReturn sizes(std::uint64_t* sampleBytes, std::uint64_t* stateBytes) {
        std::uint64_t out[2] = {};
        std::uint32_t n = 2;
        IOReturn status = IOConnectCallScalarMethod(connect, 0, nullptr, 0, out, &n);
        *sampleBytes = out[0];
        *stateBytes = out[1];
        return status;
    }
    IOReturn map() {
        std::uint64_t sampleBytes = 0, stateBytes = 0;
        if (IOReturn status = sizes(&sampleBytes, &stateBytes)) {
            return status;
        }
        samples.assign(sampleBytes / 8 + 1, 0);
        state.assign(stateBytes / 8 + 1, 0);
        const std::uint64_t in[4] = {sampleBytes, reinterpret_cast<std::uint64_t>(samples.data()),
                                     stateBytes, reinterpret_cast<std::uint64_t>(state.data())};
        std::uint32_t none = 0;
        return IOConnectCallScalarMethod(connect, 1, in, 4, nullptr, &none);
    }
    // The service's writer stores these words while the test reads them.
    std::uint32_t word(std::size_t offset) const {
        auto* at = reinterpret_cast<std::uint32_t*>(
            reinterpret_cast<std::uint8_t*>(const_cast<std::uint64_t*>(state.data())) + offset);
        return be32toh(std::atomic_ref<std::uint32_t>(*at).load(std::memory_order_acquire));
    }
    std::uint64_t wide(std::size_t offset) const {
        return (std::uint64_t(word(offset)) << 32) | word(offset + 4);
    }
    const float* ring() const { return reinterpret_cast<const float*>(samples.data()); }
};
