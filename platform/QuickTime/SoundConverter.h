#pragma once
// The sound converter: turns host-order float frames ('fl32', any rate and channel count) into a
// destination format ('twos', 'sowt', 'raw ', 'fl32', 'ima4', 'ulaw', 'alaw', 'mp4a'), changing
// channels and rate on the way. The caller pulls the output with SoundConverterFillBuffer, which
// asks the caller's fill procedure for input. A converter is used by one thread at a time; it may
// be begun on one thread, filled on another and ended on a third when the caller orders them.

#include "QuickTime/SoundComponents.h"

struct OpaqueSoundConverter;
using SoundConverter = OpaqueSoundConverter*;

// Hands the converter its next input: points *data at a SoundComponentData (or the head of an
// ExtendedSoundComponentData) whose buffer holds sampleCount frames; false when there is none now.
// When flags has kExtendedSoundData and the extended record's buffer size is valid, no more
// frames than that size holds are read.
using SoundConverterFillBufferDataProcPtr = Boolean (*)(SoundComponentDataPtr* data, void* refCon);
using SoundConverterFillBufferDataUPP = SoundConverterFillBufferDataProcPtr;
SoundConverterFillBufferDataUPP
NewSoundConverterFillBufferDataUPP(SoundConverterFillBufferDataProcPtr proc);
void DisposeSoundConverterFillBufferDataUPP(SoundConverterFillBufferDataUPP upp);

// Output flag of SoundConverterFillBuffer: output is waiting that did not fit into the buffer.
constexpr unsigned long kSoundConverterHasLeftOverData = 2;

// noCodecErr for an unknown destination, siInvalidCompression for a compressor without an encoder
// here ('QDM2'), paramErr for a source other than 'fl32' or an impossible layout.
OSErr SoundConverterOpen(const SoundComponentData* inputFormat,
                         const SoundComponentData* outputFormat, SoundConverter* sc);
OSErr SoundConverterClose(SoundConverter sc);

// 'cvbr' (the value is the pointer itself: non-null accepts variable packets), 'evaw' (the
// compression parameters; the encoder derives its own from the format, so they are taken and
// not read), 'brat' and 'cdqu' (bit rate and quality, std::uint32_t, before the conversion
// begins; formats without a choice take and ignore them). Other selectors give
// siUnknownInfoType.
OSErr SoundConverterSetInfo(SoundConverter sc, OSType selector, void* infoPtr);
// 'cmfa' -> CompressionInfo, 'cort' -> UnsignedFixed output rate, 'cmxp' -> std::uint32_t largest
// packet in bytes, 'wave' -> Handle (new, the caller disposes of it; nullptr when the format has
// no decompression parameters).
OSErr SoundConverterGetInfo(SoundConverter sc, OSType selector, void* infoPtr);

OSErr SoundConverterBeginConversion(SoundConverter sc);
// Fills up to outputBufferByteSize bytes, calling fillBufferDataUPP until the buffer is full or
// it answers false. framesWritten counts packets (single frames for uncompressed formats);
// outputFlags gets kSoundConverterHasLeftOverData when more output is waiting.
OSErr SoundConverterFillBuffer(SoundConverter sc, SoundConverterFillBufferDataUPP fillBufferDataUPP,
                               void* fillBufferDataRefCon, void* outputBuffer,
                               unsigned long outputBufferByteSize, unsigned long* bytesWritten,
                               unsigned long* framesWritten, unsigned long* outputFlags);
// Flushes what the converter still holds into outputPtr, which must have room for it (a packet
// per 1024 frames of pending input suffices; 524,288 bytes is always enough).
OSErr SoundConverterEndConversion(SoundConverter sc, void* outputPtr,
                                  unsigned long* numOutputFrames, unsigned long* numOutputBytes);
