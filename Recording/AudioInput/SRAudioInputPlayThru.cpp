// Play-through of the audio input engine: a default output unit plays the rendered stream from
// the play-through ring that the feeder fills.

#include "SRAudioInput.h"

#include <cstring>
#include <mutex>

namespace {

// Plays `frames` frames from the ring once it holds more than that, else silence. Play-through
// output's I/O thread; holds the ring's lock only to copy.
OSStatus AudioInput_PlayThruRenderProc(void* refcon, AudioUnitRenderActionFlags*,
                                       const AudioTimeStamp*, UInt32, UInt32 frames,
                                       AudioBufferList* data) {
    auto* map = static_cast<SRAudioInput::PlayThruMap*>(refcon);
    if (!map || !map->ring || !data || data->mNumberBuffers == 0 || !data->mBuffers[0].mData)
        return paramErr;
    AudioBuffer& out = data->mBuffers[0];
    UInt32 needed = frames * map->bytesPerFrame;
    if (needed > out.mDataByteSize)
        needed = out.mDataByteSize;
    OSStatus status = noErr;
    bool played = false;
    {
        std::lock_guard<std::mutex> guard(*map->lock);
        UInt32 stored = 0;
        status = RingBufferData_Available(map->ring, &stored);
        if (status == noErr && stored > needed) {
            UInt32 count = needed;
            status = RingBufferData_Read(map->ring, out.mData, &count);
            played = status == noErr;
        }
    }
    if (!played)
        std::memset(out.mData, 0, needed);
    out.mDataByteSize = needed;
    return status;
}

} // namespace

OSStatus SRAudioInput::initPlayThru(AudioDeviceID device, UInt32 source) {
    const AudioComponentDescription description{
        kAudioUnitType_Output, kAudioUnitSubType_DefaultOutput, kAudioUnitManufacturer_Apple, 0, 0};
    AudioComponent component = AudioComponentFindNext(nullptr, &description);
    if (!component)
        return 1;
    if (const OSStatus status = AudioComponentInstanceNew(component, &mPlayThruOutputUnit))
        return status;
    if (const OSStatus status = setPlayThruDevice(device, source))
        return status;
    if (const OSStatus status =
            AudioUnitSetProperty(mPlayThruOutputUnit, kAudioUnitProperty_StreamFormat,
                                 kAudioUnitScope_Input, 0, &mOutputDesc, sizeof mOutputDesc))
        return status;
    mPlayThruCallbackMap = {mPlayThruBuffer, &mPlayThruLock, mOutputDesc.mBytesPerFrame};
    const AURenderCallbackStruct callback{AudioInput_PlayThruRenderProc, &mPlayThruCallbackMap};
    if (const OSStatus status =
            AudioUnitSetProperty(mPlayThruOutputUnit, kAudioUnitProperty_SetRenderCallback,
                                 kAudioUnitScope_Input, 0, &callback, sizeof callback))
        return status;
    return AudioUnitInitialize(mPlayThruOutputUnit);
}

OSStatus SRAudioInput::setPlayThruDevice(AudioDeviceID device, UInt32 source) {
    if (const OSStatus status =
            AudioUnitSetProperty(mPlayThruOutputUnit, kAudioOutputUnitProperty_CurrentDevice,
                                 kAudioUnitScope_Global, 0, &device, sizeof device))
        return status;
    if (source == 0)
        return noErr;
    UInt32 size = 0;
    Boolean writable = false;
    if (const OSStatus status = AudioDeviceGetPropertyInfo(
            device, 0, false, kAudioDevicePropertyDataSource, &size, &writable))
        return status;
    if (!writable)
        return noErr;
    return AudioDeviceSetProperty(device, nullptr, 0, false, kAudioDevicePropertyDataSource,
                                  sizeof source, &source);
}

OSStatus SRAudioInput::startPlayThru() {
    mIsPlayingThru = false;
    {
        // The feeder writes this ring all the time: empty it under the same lock.
        std::lock_guard<std::mutex> guard(mPlayThruLock);
        if (const OSStatus status = RingBufferData_Reset(mPlayThruBuffer))
            return status;
    }
    const OSStatus status = AudioOutputUnitStart(mPlayThruOutputUnit);
    if (status == noErr)
        mIsPlayingThru = true;
    return status;
}

OSStatus SRAudioInput::stopPlayThru() {
    const OSStatus status = AudioOutputUnitStop(mPlayThruOutputUnit);
    if (status == noErr)
        mIsPlayingThru = false;
    return status;
}

OSStatus SRAudioInput::destroyPlayThru() {
    if (!mPlayThruOutputUnit)
        return noErr;
    const OSStatus uninitialized = AudioUnitUninitialize(mPlayThruOutputUnit);
    const OSStatus disposed = AudioComponentInstanceDispose(mPlayThruOutputUnit);
    mPlayThruOutputUnit = nullptr;
    return uninitialized ? uninitialized : disposed;
}
