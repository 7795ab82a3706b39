#pragma once
// The user-client protocol of the system-audio service: its class, configuration keys, method
// selectors and the layout of the shared state block (big-endian words at fixed offsets).

#include <cstdint>
#include <string>
#include <vector>

constexpr const char* kAudioSupportClassName = "com_KestrovaSW_AudioSupport";
constexpr const char* kAudioSupportRateKey = "IOAudioSampleRate";      // 16.16 fixed point
constexpr const char* kAudioSupportChannelsKey = "IOAudioNumChannels"; // 32-bit integer
constexpr const char* kAudioSupportDevicesKey = "IOAudioDevices";      // array of UID strings
// An output-device UID that stands for the sound server's default output.
constexpr const char* kAudioSupportDefaultDeviceUID = "@DEFAULT_SINK@";

constexpr std::uint32_t kAudioSupportSelectorGetSizes = 0; // -> sample bytes, state bytes
constexpr std::uint32_t kAudioSupportSelectorMapBuffers =
    1; // sample bytes, address, state bytes, address
constexpr std::uint32_t kAudioSupportMaxChannels = 8;

namespace AudioSupportState {
constexpr std::size_t kDeliveryFrames = 0x00; // high 16 bits
constexpr std::size_t kChannels = 0x04;
constexpr std::size_t kFrameTime = 0x08; // 64-bit nanoseconds per frame
constexpr std::size_t kRingFrames = 0x14;
constexpr std::size_t kCycleTime = 0x18; // 64-bit nanoseconds per ring pass
constexpr std::size_t kBlockFrames = 0x24;
constexpr std::size_t kBlockTime = 0x28; // 64-bit nanoseconds per block
// Non-zero once a recorded output went away: the writer writes nothing more into this ring.
constexpr std::size_t kSourceGone = 0x40;
constexpr std::size_t kOldestIndex = 0x44;
constexpr std::size_t kWritePosition = 0x48; // 64-bit: write cycle (high), write index (low)
constexpr std::size_t kSize = 0x50;
} // namespace AudioSupportState

// How a ring is cut up; the service's default, or what a test writer asks for.
struct AudioSupportGeometry {
    std::uint32_t blockFrames = 512;
    std::uint32_t ringBlocks = 64;
    std::uint32_t deliveryFrames = 8192;

    // The default, with a ring long enough for a writer whose server hands it audio in
    // fragments of that many frames: at least 16 of them, in a power of two of blocks.
    static AudioSupportGeometry ForFragment(std::uint64_t fragmentFrames);
};

// What a client configured: the rate word, channel count and the output devices to tap.
struct AudioSupportConfig {
    std::uint32_t rate = 0; // 16.16 fixed point
    std::uint32_t channels = 0;
    std::vector<std::string> devices;

    std::uint32_t rateHz() const { return rate >> 16; }
};

// Everything derived from a configuration and a geometry.
struct AudioSupportLayout {
    AudioSupportConfig config;
    AudioSupportGeometry geometry;
    std::uint32_t ringFrames = 0;
    std::uint64_t frameTime = 0;
    std::uint64_t blockTime = 0;
    std::uint64_t cycleTime = 0;

    static AudioSupportLayout Make(const AudioSupportConfig& config,
                                   const AudioSupportGeometry& geometry);
    std::uint64_t sampleBytes() const {
        return std::uint64_t(ringFrames) * config.channels * sizeof(float);
    }
    std::uint64_t blockSamples() const {
        return std::uint64_t(geometry.blockFrames) * config.channels;
    }
};
