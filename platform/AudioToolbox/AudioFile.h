#pragma once
// Reading audio files (libsndfile): the data format, the byte count of the audio data, the
// magic cookie and the audio bytes themselves. Linear PCM files give their bytes as stored,
// in the byte order the file declares; compressed files are decoded and given as native
// 32-bit float. Any thread; one file is used by one thread at a time.

#include "CoreAudio/CoreAudioTypes.h"

struct OpaqueAudioFileID;
using AudioFileID = OpaqueAudioFileID*;
using AudioFilePropertyID = UInt32;
using AudioFileTypeID = UInt32;

constexpr SInt8 kAudioFileReadPermission = 1;

// 'dfmt': AudioStreamBasicDescription of the audio data.
constexpr AudioFilePropertyID kAudioFilePropertyDataFormat = FourCharCodeOf("dfmt");
// 'bcnt': UInt64, bytes of audio data.
constexpr AudioFilePropertyID kAudioFilePropertyAudioDataByteCount = FourCharCodeOf("bcnt");
// 'pcnt': UInt64, packets (frames) of audio data.
constexpr AudioFilePropertyID kAudioFilePropertyAudioDataPacketCount = FourCharCodeOf("pcnt");
// 'mgic': the format's magic cookie; linear PCM has none (size 0).
constexpr AudioFilePropertyID kAudioFilePropertyMagicCookieData = FourCharCodeOf("mgic");

constexpr OSStatus kAudioFileUnspecifiedError = OSStatus(FourCharCodeOf("wht?"));
constexpr OSStatus kAudioFileUnsupportedFileTypeError = OSStatus(FourCharCodeOf("typ?"));
constexpr OSStatus kAudioFileUnsupportedDataFormatError = OSStatus(FourCharCodeOf("fmt?"));
constexpr OSStatus kAudioFileUnsupportedPropertyError = OSStatus(FourCharCodeOf("pty?"));
constexpr OSStatus kAudioFileBadPropertySizeError = OSStatus(FourCharCodeOf("!siz"));
constexpr OSStatus kAudioFilePermissionsError = OSStatus(FourCharCodeOf("prm?"));
constexpr OSStatus kAudioFileInvalidFileError = OSStatus(FourCharCodeOf("dta?"));
constexpr OSStatus kAudioFileEndOfFileError = -39;
constexpr OSStatus kAudioFileFileNotFoundError = -43;

// Opens the file at the path (the file reference of this platform) for reading. The type
// hint is accepted and ignored: the contents tell the type.
OSStatus AudioFileOpen(const char* inFileRef, SInt8 inPermissions, AudioFileTypeID inFileTypeHint,
                       AudioFileID* outAudioFile);
OSStatus AudioFileClose(AudioFileID inAudioFile);

OSStatus AudioFileGetPropertyInfo(AudioFileID inAudioFile, AudioFilePropertyID inPropertyID,
                                  UInt32* outDataSize, UInt32* isWritable);
OSStatus AudioFileGetProperty(AudioFileID inAudioFile, AudioFilePropertyID inPropertyID,
                              UInt32* ioDataSize, void* outPropertyData);

// Reads *ioNumBytes bytes of audio data from byte inStartingByte into outBuffer and sets
// *ioNumBytes to the count read; kAudioFileEndOfFileError when the data ended before the count.
OSStatus AudioFileReadBytes(AudioFileID inAudioFile, Boolean inUseCache, SInt64 inStartingByte,
                            UInt32* ioNumBytes, void* outBuffer);
