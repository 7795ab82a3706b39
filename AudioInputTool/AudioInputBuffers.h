#pragma once
// Whole-buffer conversion between stream formats and reading a whole audio file into memory,
// optionally converted to a wanted format. Part of the audio device utilities: the action's
// build reports each failing platform call through Debug, the application's build is silent.
// No shared state; any thread.

#include "AudioToolbox/AudioConverter.h"
#include "AudioToolbox/AudioFile.h"

// A block of audio with its format. As input it gives data, size and format (and the read
// position); as output it gives the wanted format and receives data, size and write position.
struct AI_Buffer {
    void* mData;        // the audio bytes
    void* mScratch;     // work area handed to the converter during a conversion
    UInt32 mSize;       // bytes in mData
    UInt32 mPosition;   // read position (input) or write position (output), in bytes
    UInt32 mNumPackets; // packet count of the data
    AudioStreamBasicDescription mStreamDesc;
    void* mCookie; // magic cookie of the format
    UInt32 mCookieSize;
};

// Converts every frame of the input to the output's format. The output's data is new (the
// caller frees it with free()); its size is the input's length at the output's rate.
OSStatus AI_ConvertBuffer(AI_Buffer* input, AI_Buffer* output);

// The converter's input procedure: hands out the input buffer's unread whole packets through
// its scratch area, at most 512 at a time, and no packets once they are all read.
OSStatus AI_FormatConverterCallback(AudioConverterRef inAudioConverter, UInt32* ioNumberDataPackets,
                                    AudioBufferList* ioData,
                                    AudioStreamPacketDescription** outDataPacketDescription,
                                    void* inUserData);

// Reads the whole audio data of the file at the path. The buffer is new (free()); size and
// format describe it. Data of 4 GiB or more, or memory that cannot be had, fail with
// memFullErr and hand nothing out.
OSStatus AI_ReadFile(const char* inFileRef, void** outBuffer, UInt32* outSize,
                     AudioStreamBasicDescription* outDesc);

// Reads the file and converts it to destFormat; the buffer is new (free()).
OSStatus AI_ReadFileToFormat(const char* inFileRef, AudioStreamBasicDescription destFormat,
                             void** outBuffer, UInt32* outSize);
