#include "AVCaptureRing.h"
#include "AVCaptureStatus.h"

#include <atomic>
#include <endian.h>
#include <utility>

namespace {

// Offsets of the state block's big-endian words.
constexpr UInt64 kDeliveryFrames = 0x00;
constexpr UInt64 kChannels = 0x04;
constexpr UInt64 kFrameTime = 0x08;
constexpr UInt64 kRingFrames = 0x14;
constexpr UInt64 kCycleTime = 0x18;
constexpr UInt64 kBlockFrames = 0x24;
constexpr UInt64 kBlockTime = 0x28;
constexpr UInt64 kSourceGone = 0x40;
constexpr UInt64 kOldestIndex = 0x44;
constexpr UInt64 kWritePosition = 0x48;
constexpr UInt64 kStateSize = 0x50;

UInt32 Load32(const UInt8* state, UInt64 offset) {
    UInt32 v = std::atomic_ref<const UInt32>(*reinterpret_cast<const UInt32*>(state + offset))
                   .load(std::memory_order_acquire);
    return be32toh(v);
}

// The fixed 64-bit words sit at 4-byte offsets, so they are read as two halves.
UInt64 LoadPair(const UInt8* state, UInt64 offset) {
    return (UInt64(Load32(state, offset)) << 32) | Load32(state, offset + 4);
}

using Wide = unsigned __int128;

UInt64 Saturate(Wide v) {
    return v > Wide(UINT64_MAX) ? UINT64_MAX : UInt64(v);
}

// Time from the start of a cycle to a frame index.
Wide OffsetTime(const AVCaptureRingGeometry& g, UInt32 index) {
    if (g.blockFrames == 0) {
        return Wide(index) * g.frameTime;
    }
    return Wide(index / g.blockFrames) * g.blockTime + Wide(index % g.blockFrames) * g.frameTime;
}

} // namespace

OSStatus AVCaptureRing_ReadGeometry(const UInt8* state, UInt64 stateSize, UInt64 sampleSize,
                                    UInt32 askedChannels, AVCaptureRingGeometry* geometry) {
    if (state == nullptr || geometry == nullptr || stateSize < kStateSize) {
        return kAVCaptureErrBadData;
    }
    AVCaptureRingGeometry g;
    g.deliveryFrames = Load32(state, kDeliveryFrames) >> 16;
    g.channels = Load32(state, kChannels);
    g.frameTime = LoadPair(state, kFrameTime);
    g.ringFrames = Load32(state, kRingFrames);
    g.cycleTime = LoadPair(state, kCycleTime);
    g.blockFrames = Load32(state, kBlockFrames);
    g.blockTime = LoadPair(state, kBlockTime);
    const bool usable = g.channels == askedChannels && g.channels != 0 && g.blockFrames != 0 &&
                        g.ringFrames % g.blockFrames == 0 && g.ringFrames / g.blockFrames >= 2 &&
                        Wide(g.ringFrames) * g.channels * sizeof(float) <= sampleSize &&
                        g.deliveryFrames >= g.blockFrames && g.frameTime != 0 && g.blockTime != 0 &&
                        g.cycleTime != 0;
    if (!usable) {
        return kAVCaptureErrBadData;
    }
    *geometry = g;
    return kLibNoErr;
}

AVCaptureRingPosition AVCaptureRing_ReadWritePosition(const UInt8* state) {
    UInt64 word =
        std::atomic_ref<const UInt64>(*reinterpret_cast<const UInt64*>(state + kWritePosition))
            .load(std::memory_order_acquire);
    word = be64toh(word);
    return AVCaptureRingPosition{UInt32(word >> 32), UInt32(word)};
}

UInt32 AVCaptureRing_ReadOldestIndex(const UInt8* state) {
    return Load32(state, kOldestIndex);
}

bool AVCaptureRing_SourceGone(const UInt8* state) {
    return Load32(state, kSourceGone) != 0;
}

bool AVCaptureRing_ValidIndex(const AVCaptureRingGeometry& geometry, UInt32 index) {
    return geometry.blockFrames != 0 && index < geometry.ringFrames &&
           index % geometry.blockFrames == 0;
}

bool AVCaptureRing_Before(AVCaptureRingPosition a, AVCaptureRingPosition b) {
    return a.cycle < b.cycle || (a.cycle == b.cycle && a.index < b.index);
}

AVCaptureRingPosition AVCaptureRing_OldestPosition(AVCaptureRingPosition write,
                                                   UInt32 oldestIndex) {
    if (write.index > oldestIndex) {
        return AVCaptureRingPosition{write.cycle, oldestIndex};
    }
    if (write.cycle == 0) {
        return AVCaptureRingPosition{0, 0}; // nothing older than the start exists
    }
    return AVCaptureRingPosition{write.cycle - 1, oldestIndex};
}

UInt64 AVCaptureRing_Distance(const AVCaptureRingGeometry& geometry, AVCaptureRingPosition a,
                              AVCaptureRingPosition b) {
    if (b.cycle < a.cycle || (a.cycle == b.cycle && b.index < a.index)) {
        std::swap(a, b);
    }
    // Whole cycles, then each position's offset into its cycle. Whole blocks count in block
    // time, as the consumer's time stamps do, so a skip moves them exactly as far as reading.
    Wide later = Wide(b.cycle - a.cycle) * geometry.cycleTime + OffsetTime(geometry, b.index);
    Wide earlier = OffsetTime(geometry, a.index);
    return later > earlier ? Saturate(later - earlier) : 0;
}

UInt64 AVCaptureRing_WaitingTime(const AVCaptureRingGeometry& geometry, AVCaptureRingPosition a,
                                 AVCaptureRingPosition b) {
    if (geometry.blockFrames == 0) {
        return 0;
    }
    if (AVCaptureRing_Before(b, a)) {
        std::swap(a, b);
    }
    const Wide frames = Wide(b.cycle - a.cycle) * geometry.ringFrames + b.index - a.index;
    const Wide blocks = frames / geometry.blockFrames;
    if (blocks > Wide(UINT64_MAX)) {
        return UINT64_MAX; // and the product below stays inside 128 bits
    }
    return Saturate(blocks * geometry.blockTime +
                    frames % geometry.blockFrames * geometry.frameTime);
}
