// The state block and ring positions come from the system-audio service, outside this
// process's control: whatever they hold, reading them must stay inside the buffers.
#include "libAVCapture/AVCaptureRing.h"

#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    constexpr std::size_t kState = 0x50;
    if (size < kState + 8) {
        return 0;
    }
    alignas(8) std::uint8_t state[kState];
    std::memcpy(state, data, kState);
    std::uint32_t sampleBytes = 0;
    std::memcpy(&sampleBytes, data + kState, 4);
    sampleBytes %= 1u << 18; // keep the ring small
    const std::uint32_t channels = 1 + data[kState + 4] % 2;
    AVCaptureRingGeometry g;
    if (AVCaptureRing_ReadGeometry(state, kState, sampleBytes, channels, &g) != 0) {
        return 0;
    }
    std::vector<float> ring(sampleBytes / sizeof(float));
    std::vector<float> block(std::size_t(g.blockFrames) * g.channels);
    // The rest of the input is a run of (write cycle, write index, oldest index) triples, as
    // the writer would publish them; copy each block the reader would accept.
    AVCaptureRingPosition read = AVCaptureRing_ReadWritePosition(state);
    for (std::size_t at = kState + 8; at + 12 <= size; at += 12) {
        std::uint32_t words[3];
        std::memcpy(words, data + at, 12);
        AVCaptureRingPosition write{words[0], words[1]};
        if (!AVCaptureRing_ValidIndex(g, write.index) || !AVCaptureRing_ValidIndex(g, words[2])) {
            continue;
        }
        AVCaptureRingPosition oldest = AVCaptureRing_OldestPosition(write, words[2]);
        (void)AVCaptureRing_Distance(g, read, write);
        (void)AVCaptureRing_WaitingTime(g, read, write);
        if (AVCaptureRing_Before(read, oldest) || !AVCaptureRing_ValidIndex(g, read.index)) {
            read = oldest;
        }
        if (AVCaptureRing_Before(write, read)) {
            read = write;
            continue;
        }
        if (!(read == write)) {
            std::memcpy(block.data(), ring.data() + std::size_t(read.index) * g.channels,
                        block.size() * sizeof(float));
        }
    }
    return 0;
}
