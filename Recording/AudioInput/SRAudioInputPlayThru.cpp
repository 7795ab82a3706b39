// Play-through of the audio input engine: a default output unit plays the rendered stream from
// the play-through ring that the feeder fills.

#include "SRAudioInput.h"

#include <cstring>

namespace {

// Plays `frames` frames from the ring once it holds more than that, else silence. Play-through
// output's I/O thread; takes no lock.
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
    UInt32 played = 0;
    if (map->ring->stored() > needed)
        played = map->ring->read(out.mData, needed);
    if (played < needed)
        std::memset(static_cast<UInt8*>(out.mData) + played, 0, needed - played);
    out.mDataByteSize = needed;
    return noErr;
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
    mPlayThruCallbackMap = {mPlayThruBuffer.get(), mOutputDesc.mBytesPerFrame};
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
    if (!mPlayThruBuffer)
        return 1;
    // The feeder writes this ring all the time: play starts from what it writes next.
    mPlayThruBuffer->discard();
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
