#pragma once
// The conversion pipeline shared by the converter unit, the output units and AudioConverter:
// input frames of any supported linear PCM format are read as float, routed through the
// channel map, resampled with libsoxr when the rates differ, and written in the output format.
// Input is pulled from a source as needed: one output request may pull several times, and
// resampled output continues across requests without a seam.
//
// One thread at a time (the rendering thread); configure allocates, produce does not once
// the buffers have grown to the sizes in use.

#include "CoreAudio/CoreAudioTypes.h"

#include <vector>

struct soxr;

namespace AudioToolboxDetail {

// Where a StreamConverter gets its input.
class ConverterInput {
public:
    virtual ~ConverterInput() = default;
    // Asks for up to `frames` frames; sets `frames` to the count given (0: the input ended)
    // and `data` to the list that holds them in the input format.
    virtual OSStatus pull(UInt32& frames, const AudioBufferList*& data) = 0;
};

// The routing without a channel map: output channel n carries input channel n (silence past the
// input's channels), and every output channel carries a mono input.
std::vector<SInt32> DefaultChannelMap(UInt32 inChannels, UInt32 outChannels);
// Routes frames of interleaved float through a map (one source channel per output channel, -1
// for silence) into interleaved float with as many channels as the map has entries.
void MapChannels(const float* in, UInt32 inChannels, const std::vector<SInt32>& map, UInt32 frames,
                 float* out);

class StreamConverter {
public:
    StreamConverter() = default;
    ~StreamConverter();
    StreamConverter(const StreamConverter&) = delete;
    StreamConverter& operator=(const StreamConverter&) = delete;

    // Sets the formats (kAudioUnitErr_FormatNotSupported-style failure: false) and the most
    // input frames one pull asks for. Clears the channel map and any buffered audio.
    bool configure(const AudioStreamBasicDescription& in, const AudioStreamBasicDescription& out,
                   UInt32 maxPullFrames);
    // One entry per output channel: the input channel it carries, -1 for silence. An empty
    // map restores the default (channel n to n; a mono input to every channel).
    bool setChannelMap(const std::vector<SInt32>& map);
    const std::vector<SInt32>& channelMap() const { return mMap; }
    // Forgets buffered audio and a seen end of input.
    void reset();

    // Writes up to `frames` frames into `out` from frame `offset` on; `produced` tells how
    // many (fewer only after the input ended). Returns the first failing pull's status.
    OSStatus produce(ConverterInput& input, UInt32 frames, AudioBufferList& out, UInt32 offset,
                     UInt32& produced);

    const AudioStreamBasicDescription& inputFormat() const { return mIn; }
    const AudioStreamBasicDescription& outputFormat() const { return mOut; }
    UInt32 maxPullFrames() const { return mMaxPull; }
    // Whether output frames are the input frames as they are: same format, no resampling, no
    // routing of channels, nothing buffered.
    bool passesThrough() const { return mPassesThrough && mIdentityMap; }

private:
    OSStatus pullMapped(ConverterInput& input, UInt32 wanted, UInt32& got);
    void useMap(std::vector<SInt32> map);
    void resampleInto(const float* in, UInt32 frames);
    void compactFifo();
    UInt32 fifoFrames() const;

    AudioStreamBasicDescription mIn{};
    AudioStreamBasicDescription mOut{};
    std::vector<SInt32> mMap;
    bool mIdentityMap = false;
    bool mPassesThrough = false; // same formats in and out
    soxr* mSoxr = nullptr;
    UInt32 mMaxPull = 1024;
    std::vector<float> mDecoded; // input channels x mMaxPull
    std::vector<float> mMapped;  // output channels x mMaxPull
    // The frames of the latest pull as interleaved float in the output's channels: mMapped, or
    // the input's own buffer when it holds them so already.
    const float* mPulled = nullptr;
    bool mInIsInterleavedFloat = false;
    std::vector<float> mFifo;   // resampled output, interleaved
    std::size_t mFifoStart = 0; // floats already taken from mFifo
    std::vector<float> mScratch;
    bool mEnded = false;
    bool mFlushed = false;
};

} // namespace AudioToolboxDetail
