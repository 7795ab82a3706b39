#pragma once
// Plain types shared by the hardware layer and the audio units: scalar names, statuses,
// stream descriptions, buffer lists and time stamps. No functions, no state.

// Scalar names, noErr and four-character codes (FourCharCodeOf("dev#")) come from the
// platform's base types.
#include "Carbon/MacTypes.h"

#include <cstddef>

using Float32 = float;
using Float64 = double;

// Linear PCM is the only format the hardware layer carries.
constexpr UInt32 kAudioFormatLinearPCM = FourCharCodeOf("lpcm");

// Format flags. The big-endian bit keeps its meaning for data that leaves the process (files);
// in-memory streams use kAudioFormatFlagsNativeEndian, which is 0 on this little-endian machine.
// Formats once given as flags 3 (float, big-endian) or 11 (float, big-endian, packed) meant
// "float in the machine's own order" on the big-endian machines they were written for: write
// them as kAudioFormatFlagIsFloat | kAudioFormatFlagsNativeEndian, or
// kAudioFormatFlagsNativeFloatPacked, so they stay native here.
constexpr UInt32 kAudioFormatFlagIsFloat = 1u << 0;
constexpr UInt32 kAudioFormatFlagIsBigEndian = 1u << 1;
constexpr UInt32 kAudioFormatFlagIsSignedInteger = 1u << 2;
constexpr UInt32 kAudioFormatFlagIsPacked = 1u << 3;
constexpr UInt32 kAudioFormatFlagIsAlignedHigh = 1u << 4;
constexpr UInt32 kAudioFormatFlagIsNonInterleaved = 1u << 5;
constexpr UInt32 kAudioFormatFlagIsNonMixable = 1u << 6;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
constexpr UInt32 kAudioFormatFlagsNativeEndian = kAudioFormatFlagIsBigEndian;
#else
constexpr UInt32 kAudioFormatFlagsNativeEndian = 0;
#endif
constexpr UInt32 kAudioFormatFlagsNativeFloatPacked =
    kAudioFormatFlagIsFloat | kAudioFormatFlagsNativeEndian | kAudioFormatFlagIsPacked;
constexpr UInt32 kLinearPCMFormatFlagIsFloat = kAudioFormatFlagIsFloat;
constexpr UInt32 kLinearPCMFormatFlagIsBigEndian = kAudioFormatFlagIsBigEndian;
constexpr UInt32 kLinearPCMFormatFlagIsSignedInteger = kAudioFormatFlagIsSignedInteger;
constexpr UInt32 kLinearPCMFormatFlagIsPacked = kAudioFormatFlagIsPacked;
constexpr UInt32 kLinearPCMFormatFlagIsNonInterleaved = kAudioFormatFlagIsNonInterleaved;

// One stream's format (40 bytes).
struct AudioStreamBasicDescription {
    Float64 mSampleRate;
    UInt32 mFormatID;
    UInt32 mFormatFlags;
    UInt32 mBytesPerPacket;
    UInt32 mFramesPerPacket;
    UInt32 mBytesPerFrame;
    UInt32 mChannelsPerFrame;
    UInt32 mBitsPerChannel;
    UInt32 mReserved;
};
static_assert(sizeof(AudioStreamBasicDescription) == 40);

// One buffer of samples: for interleaved data mNumberChannels channels in one block.
struct AudioBuffer {
    UInt32 mNumberChannels;
    UInt32 mDataByteSize;
    void* mData;
};

// A count followed by that many buffers. The declared array holds one; lists of more are
// allocated with offsetof(AudioBufferList, mBuffers) + n * sizeof(AudioBuffer) bytes.
struct AudioBufferList {
    UInt32 mNumberBuffers;
    AudioBuffer mBuffers[1];
};

// A closed range of values (sample rates, decibels).
struct AudioValueRange {
    Float64 mMinimum;
    Float64 mMaximum;
};
static_assert(sizeof(AudioValueRange) == 16);

// Input and output of a translation property ('duid', 'lscn').
struct AudioValueTranslation {
    void* mInputData;
    UInt32 mInputDataSize;
    void* mOutputData;
    UInt32 mOutputDataSize;
};

constexpr UInt32 kAudioTimeStampSampleTimeValid = 1u << 0;
constexpr UInt32 kAudioTimeStampHostTimeValid = 1u << 1;
constexpr UInt32 kAudioTimeStampRateScalarValid = 1u << 2;

// When a buffer of samples was or will be at the device. Only the fields named by mFlags hold.
struct AudioTimeStamp {
    Float64 mSampleTime;
    UInt64 mHostTime; // nanoseconds of the monotonic clock
    Float64 mRateScalar;
    UInt64 mWordClockTime;
    UInt32 mFlags;
    UInt32 mReserved;
};
