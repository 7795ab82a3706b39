#pragma once
// Converting linear PCM between formats: sample rate (through libsoxr), sample type and
// size, byte order, interleaving and a channel map. The converter pulls its input from the
// caller's procedure as it needs it. Any thread; one converter is used by one thread at a time.

#include "CoreAudio/CoreAudioTypes.h"

struct OpaqueAudioConverter;
using AudioConverterRef = OpaqueAudioConverter*;
using AudioConverterPropertyID = UInt32;

// Packets of variable size; linear PCM has none, so these are never handed out.
struct AudioStreamPacketDescription {
    SInt64 mStartOffset;
    UInt32 mVariableFramesInPacket;
    UInt32 mDataByteSize;
};

// 'chmp': SInt32[] with one entry per output channel, the input channel it carries (-1:
// silence). By default output channel n carries input channel n, and every output channel
// carries a mono input.
constexpr AudioConverterPropertyID kAudioConverterChannelMap = FourCharCodeOf("chmp");

constexpr OSStatus kAudioConverterErr_FormatNotSupported = OSStatus(FourCharCodeOf("fmt?"));
constexpr OSStatus kAudioConverterErr_PropertyNotSupported = OSStatus(FourCharCodeOf("prop"));
constexpr OSStatus kAudioConverterErr_InvalidInputSize = OSStatus(FourCharCodeOf("insz"));
constexpr OSStatus kAudioConverterErr_InvalidOutputSize = OSStatus(FourCharCodeOf("otsz"));
constexpr OSStatus kAudioConverterErr_BadPropertySizeError = OSStatus(FourCharCodeOf("!siz"));
constexpr OSStatus kAudioConverterErr_RequiresPacketDescriptionsError =
    OSStatus(FourCharCodeOf("!pkd"));

// Supplies input: sets ioData's buffers to memory holding up to *ioNumberDataPackets packets
// (frames) of the input format and *ioNumberDataPackets to the count given; 0 packets means
// the input has ended. A non-zero status ends the fill with that status.
using AudioConverterComplexInputDataProc = OSStatus (*)(
    AudioConverterRef inAudioConverter, UInt32* ioNumberDataPackets, AudioBufferList* ioData,
    AudioStreamPacketDescription** outDataPacketDescription, void* inUserData);

OSStatus AudioConverterNew(const AudioStreamBasicDescription* inSourceFormat,
                           const AudioStreamBasicDescription* inDestinationFormat,
                           AudioConverterRef* outAudioConverter);
OSStatus AudioConverterDispose(AudioConverterRef inAudioConverter);
// Forgets buffered input, as for a new stream.
OSStatus AudioConverterReset(AudioConverterRef inAudioConverter);

OSStatus AudioConverterGetPropertyInfo(AudioConverterRef inAudioConverter,
                                       AudioConverterPropertyID inPropertyID, UInt32* outSize,
                                       Boolean* outWritable);
OSStatus AudioConverterGetProperty(AudioConverterRef inAudioConverter,
                                   AudioConverterPropertyID inPropertyID,
                                   UInt32* ioPropertyDataSize, void* outPropertyData);
OSStatus AudioConverterSetProperty(AudioConverterRef inAudioConverter,
                                   AudioConverterPropertyID inPropertyID, UInt32 inPropertyDataSize,
                                   const void* inPropertyData);

// Fills outOutputData with up to *ioOutputDataPacketSize frames of the output format and sets
// *ioOutputDataPacketSize (and the buffers' byte sizes) to the count produced: fewer only when
// the input has ended and everything it gave is out.
OSStatus AudioConverterFillComplexBuffer(AudioConverterRef inAudioConverter,
                                         AudioConverterComplexInputDataProc inInputDataProc,
                                         void* inInputDataProcUserData,
                                         UInt32* ioOutputDataPacketSize,
                                         AudioBufferList* outOutputData,
                                         AudioStreamPacketDescription* outPacketDescription);
