#pragma once
// Linear PCM samples to and from interleaved 32-bit float: every sample type, size, byte
// order and layout the units and converters accept. Plain functions; any thread.

#include "CoreAudio/CoreAudioTypes.h"

#include <cstddef>
#include <vector>

namespace AudioToolboxDetail {

// Whether the description is linear PCM that this code can read and write: integers of 8, 16,
// 24 or 32 bits or floats of 32 or 64 bits, packed, one frame per packet, sizes consistent.
bool IsSupportedPCM(const AudioStreamBasicDescription& format);
// Whether it is native-endian 32-bit float (what the mixer and equalizer take).
bool IsNativeFloat32(const AudioStreamBasicDescription& format);
bool IsNonInterleaved(const AudioStreamBasicDescription& format);

// Bytes that one buffer of the format needs per frame (one channel's worth when non-interleaved).
UInt32 BytesPerBufferFrame(const AudioStreamBasicDescription& format);
// Buffers that one list of the format holds (channels when non-interleaved, else 1).
UInt32 BufferCount(const AudioStreamBasicDescription& format);

// A description of packed float32 in native order.
AudioStreamBasicDescription MakeFloatFormat(Float64 rate, UInt32 channels, bool nonInterleaved);

// Reads `frames` frames starting at frame `offset` of the list into `out` (channels x frames
// floats, interleaved). Missing buffers or short buffers read as silence.
void DecodeToFloat(const AudioStreamBasicDescription& format, const AudioBufferList& list,
                   UInt32 offset, UInt32 frames, float* out);
// Writes `frames` interleaved float frames into the list from frame `offset` on, clipping to
// the integer range, and sets each buffer's byte size to (offset + frames) frames.
void EncodeFromFloat(const AudioStreamBasicDescription& format, const float* in, UInt32 frames,
                     AudioBufferList& list, UInt32 offset);

// Owned memory for a buffer list of a format: the list and its buffers.
class BufferListStorage {
public:
    // Sizes it for `frames` frames of the format; keeps memory already big enough.
    void prepare(const AudioStreamBasicDescription& format, UInt32 frames);
    // Points every buffer at the owned memory again with room for `frames` frames.
    AudioBufferList* reset(UInt32 frames);
    AudioBufferList* list() { return reinterpret_cast<AudioBufferList*>(mListBytes.data()); }

private:
    std::vector<std::byte> mListBytes;
    std::vector<std::vector<std::byte>> mData;
    UInt32 mBytesPerFrame = 0;
    UInt32 mChannelsPerBuffer = 0;
};

// Allocation size of a list of n buffers.
std::size_t BufferListBytes(UInt32 buffers);

} // namespace AudioToolboxDetail
