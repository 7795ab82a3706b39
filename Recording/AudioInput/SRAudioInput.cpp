// Life, slots, running the inputs, the slot rings and the feeder of the audio input engine.

#include "SRAudioInput.h"
#include "SRInputVolumes.h"

#include "AudioInputTool/AudioInputUtils.h"
#include "AudioToolbox/StreamCodec.h"
#include "AudioToolbox/StreamConverter.h"
#include "Foundation/Thread.h"
#include "Foundation/WaitWord.h"
#include "core/Status.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

// A device slot's capture unit hands each captured buffer to the slot's ring. Device I/O thread.
OSStatus AudioInput_DeviceDataProc(void* refcon, AudioUnitRenderActionFlags*, const AudioTimeStamp*,
                                   UInt32, UInt32, AudioBufferList* data) {
    auto* map = static_cast<SRCallbackMap*>(refcon);
    if (!map || !map->mAudioInput || !data || data->mNumberBuffers == 0)
        return noErr;
    map->mAudioInput->writeRingBuffer(UInt32(map->mSlot), data->mBuffers[0].mData,
                                      data->mBuffers[0].mDataByteSize);
    return noErr;
}

// The device's nominal rate changed: the slot's converter is told at its next read.
// Hardware notification thread.
OSStatus AudioInput_FormatChangedProc(AudioRecord* record, void* refcon,
                                      AudioStreamBasicDescription oldFormat,
                                      AudioStreamBasicDescription newFormat) {
    auto* input = static_cast<SRAudioInput*>(refcon);
    if (!record || !input)
        return 1;
    if (oldFormat.mSampleRate != newFormat.mSampleRate) {
        const SInt32 slot = input->getRecorderSlot(record);
        if (slot >= 0 && UInt32(slot) < kSRAudioInputSlots)
            input->changeFormat(newFormat, UInt32(slot));
    }
    return noErr;
}

// How soon a feeder whose render failed tries again while nobody takes its buffers.
constexpr std::chrono::milliseconds kFeederRetryInterval(100);
constexpr std::chrono::milliseconds kDrainLimit(500);
// The most frames a render takes straight from a slot; larger ones go through the graph.
constexpr UInt32 kMaxDirectFrames = 2048;

} // namespace

Float32 AudioInput_DBToAmplitude(Float32 decibels) {
    return Float32(std::pow(10.0, double(decibels) * 0.05) - 0.000001);
}

SRAudioInput::SRAudioInput() {
    mBufferList = AI_CreateBufferList(1);
    if (mBufferList) {
        mBufferList->mBuffers[0].mNumberChannels = 2;
        mBufferList->mBuffers[0].mData = std::malloc(kSRAudioInputRingBytes);
        mBufferList->mBuffers[0].mDataByteSize =
            mBufferList->mBuffers[0].mData ? kSRAudioInputRingBytes : 0;
    }
    macAudioSingleton = SRApplicationMacAudioSingleton();
    if (!macAudioSingleton)
        macAudioSingleton = std::make_shared<SRMacAudioSingleton>();
    mPlayThruBuffer = std::make_unique<AudioRing>(kSRAudioInputRingBytes);
    mDirectInput.assign(kMaxDirectFrames, 0.0f);
    mRenderTimeStamp.mFlags = kAudioTimeStampSampleTimeValid;
}

SRAudioInput::~SRAudioInput() {
    if (mPlayThruOutputUnit)
        stopPlayThru();
    setDelegate(nullptr);
    setUserInfo(nullptr);
    stopOutput();
    joinFeeder();
    stopAllInput();
    destroyPlayThru();
    destroyGraph();
    destroyRecorders();
    destroyRingBuffers();
    macAudioSingleton.reset();
    destroyMixerBuffer();
}

OSStatus SRAudioInput::destroyRecorders() {
    OSStatus first = noErr;
    for (AudioRecord*& record : mRecorders) {
        const OSStatus status = AudioRecord_Dispose(&record);
        if (first == noErr)
            first = status;
    }
    return first;
}

// Once every source, the feeder and play-through have stopped.
OSStatus SRAudioInput::destroyRingBuffers() {
    for (std::unique_ptr<AudioRing>& ring : mRingBuffers)
        ring.reset();
    mPlayThruBuffer.reset();
    return noErr;
}

OSStatus SRAudioInput::destroyMixerBuffer() {
    if (mBufferList)
        std::free(mBufferList->mBuffers[0].mData);
    std::free(mBufferList);
    mBufferList = nullptr;
    return noErr;
}

// ---- slots ----

OSStatus SRAudioInput::addAudioInput(AudioDeviceID device, UInt32 source,
                                     AudioStreamBasicDescription* format, SInt32* slot) {
    if (!format || !slot)
        return 1;
    const SInt32 free = firstEmptySlot();
    // One system-audio slot at most: a second would leave the first without its source.
    if (free < 0 || (device == 0 && mMacAudioSlot.load() >= 0))
        return 1;
    const UInt32 s = UInt32(free);
    auto ring = std::make_unique<AudioRing>(kSRAudioInputRingBytes);
    if (!ring->valid())
        return kLibErrNoMemory;
    mRingBuffers[s] = std::move(ring);
    mCallbackMaps[s].mAudioInput = this;
    mCallbackMaps[s].mSlot = free;
    mCurrentReadRequests[s] = 0;
    if (device == 0) {
        mMacAudioSlot = free;
        *format = SRMacAudioSingleton::outputDesc();
    } else {
        if (const OSStatus status =
                AudioRecord_Create(&mRecorders[s], device, source, format,
                                   AudioInput_DeviceDataProc, &mCallbackMaps[s]))
            return status;
        if (const OSStatus status =
                AudioRecord_SetFormatCallback(mRecorders[s], AudioInput_FormatChangedProc, this))
            return status;
    }
    mAudioDescs[s].store(*format);
    mAudioDescChanged[s] = false;
    *slot = free;
    return noErr;
}

SInt32 SRAudioInput::firstEmptySlot() const {
    for (UInt32 slot = 0; slot < kSRAudioInputSlots; ++slot)
        if (!mRingBuffers[slot] && !mRecorders[slot])
            return SInt32(slot);
    return -1;
}

bool SRAudioInput::inputExists(UInt32 slot) const {
    return slot < kSRAudioInputSlots && mRingBuffers[slot] != nullptr;
}

UInt32 SRAudioInput::numInputs() const {
    UInt32 count = 0;
    for (UInt32 slot = 0; slot < kSRAudioInputSlots; ++slot)
        count += inputExists(slot) ? 1 : 0;
    return count;
}

SInt32 SRAudioInput::getRecorderSlot(const AudioRecord* record) const {
    for (UInt32 slot = 0; slot < kSRAudioInputSlots; ++slot)
        if (record && mRecorders[slot] == record)
            return SInt32(slot);
    return -1;
}

AudioStreamBasicDescription SRAudioInput::getAudioDescription(UInt32 slot) const {
    if (slot >= kSRAudioInputSlots)
        return {};
    return mAudioDescs[slot].load();
}

void SRAudioInput::changeFormat(AudioStreamBasicDescription format, UInt32 slot) {
    if (slot >= kSRAudioInputSlots)
        return;
    mAudioDescs[slot].store(format);
    mAudioDescChanged[slot].store(true, std::memory_order_release);
}

bool SRAudioInput::isMacAudioSlot(UInt32 slot) const {
    return SInt32(slot) == mMacAudioSlot.load();
}

bool SRAudioInput::hasSource(UInt32 slot) const {
    return slot < kSRAudioInputSlots && mRingBuffers[slot] &&
           (isMacAudioSlot(slot) || mRecorders[slot] != nullptr);
}

// ---- running the inputs ----

OSStatus SRAudioInput::startInput(UInt32 slot) {
    if (slot < kSRAudioInputSlots && isMacAudioSlot(slot)) {
        macAudioSingleton->addTarget(this);
        if (macAudioSingleton->isRunning())
            return noErr;
        // Nothing would feed the slot: the start fails with the capture's reason.
        macAudioSingleton->removeTarget(this);
        return macAudioSingleton->captureStatus();
    }
    if (slot < kSRAudioInputSlots && mRecorders[slot])
        return AudioRecord_Start(mRecorders[slot]);
    return 1;
}

OSStatus SRAudioInput::stopInput(UInt32 slot) {
    if (slot < kSRAudioInputSlots && isMacAudioSlot(slot)) {
        macAudioSingleton->removeTarget(this);
        return noErr;
    }
    if (slot < kSRAudioInputSlots && mRecorders[slot]) {
        const OSStatus status = AudioRecord_Stop(mRecorders[slot]);
        SRInputVolumes::shared().release(AudioRecord_GetDevice(mRecorders[slot]), this);
        return status;
    }
    return 1;
}

OSStatus SRAudioInput::startAllInput() {
    for (UInt32 slot = 0; slot < kSRAudioInputSlots; ++slot)
        if (inputExists(slot) && !isRunning(slot))
            if (const OSStatus status = startInput(slot))
                return status;
    return noErr;
}

OSStatus SRAudioInput::stopAllInput() {
    for (UInt32 slot = 0; slot < kSRAudioInputSlots; ++slot)
        if (inputExists(slot))
            stopInput(slot);
    return noErr;
}

bool SRAudioInput::isRunning(UInt32 slot) const {
    if (!inputExists(slot))
        return false;
    if (isMacAudioSlot(slot))
        return macAudioSingleton->containsTarget(this);
    return AudioRecord_IsRunning(mRecorders[slot]);
}

bool SRAudioInput::isRunning() const {
    for (UInt32 slot = 0; slot < kSRAudioInputSlots; ++slot)
        if (isRunning(slot))
            return true;
    return false;
}

// ---- the slot rings ----

OSStatus SRAudioInput::writeRingBuffer(UInt32 slot, const void* bytes, UInt32 length) {
    if (!hasSource(slot))
        return 1;
    AudioRing& ring = *mRingBuffers[slot];
    if (const OSStatus status = ring.write(bytes, length))
        return status;
    if (ring.stored() >= mCurrentReadRequests[slot].load())
        mLocks[slot].raise();
    return noErr;
}

UInt32 SRAudioInput::awaitBytes(UInt32 slot, UInt32 want) {
    mCurrentReadRequests[slot].store(want);
    for (;;) {
        // A raised value may be left from a smaller request: look at the count again after it.
        const UInt32 stored = mRingBuffers[slot]->stored();
        if (stored >= want || !mFeederThreadRunning.load())
            return stored;
        tellFeederPassed(); // a drain sees the slot run dry
        mLocks[slot].waitAndLower(mFeederThreadRunning);
    }
}

OSStatus SRAudioInput::readRingBuffer(UInt32 slot, void* destination, UInt32* amount) {
    if (!hasSource(slot) || !amount)
        return 1;
    const UInt32 want = *amount;
    awaitBytes(slot, want);
    const UInt32 got = mRingBuffers[slot]->read(destination, want);
    if (got < want)
        std::memset(static_cast<UInt8*>(destination) + got, 0, want - got);
    *amount = got;
    mLocks[slot].lower();
    return noErr;
}

void SRAudioInput::applyFormatChanges() {
    for (UInt32 slot = 0; slot < kSRAudioInputSlots; ++slot) {
        if (!inputExists(slot))
            continue;
        // The flag is cleared before the format is read: a change stored meanwhile sets it again.
        if (mAudioDescChanged[slot].exchange(false, std::memory_order_acq_rel))
            setConverter(slot, mAudioDescs[slot].load());
    }
}

OSStatus SRAudioInput::processAudioBuffer(const void* bytes, UInt32 size, UInt64) {
    const SInt32 slot = mMacAudioSlot.load();
    return slot < 0 ? 1 : writeRingBuffer(UInt32(slot), bytes, size);
}

UInt64 SRAudioInput::droppedBytes(UInt32 slot) const {
    if (slot >= kSRAudioInputSlots)
        return 0;
    return mRingBuffers[slot] ? mRingBuffers[slot]->dropped() : 0;
}

// ---- the feeder ----

OSStatus SRAudioInput::startOutput(std::shared_ptr<SRAudioInputDelegate> delegate,
                                   std::shared_ptr<void> userInfo) {
    if (!hasGraph())
        return 1;
    setDelegate(std::move(delegate));
    setUserInfo(std::move(userInfo));
    if (mFeederThreadRunning.load())
        return noErr;
    joinFeeder(); // one that ended on its own
    mFeederThreadRunning = true;
    mFeeder = std::make_unique<Foundation::Thread>([this] { feederThread(); },
                                                   Foundation::ThreadOptions{"feeder", 1.0, false});
    return noErr;
}

OSStatus SRAudioInput::stopOutput() {
    {
        std::lock_guard<std::mutex> guard(mDelegateLock);
        mFeederThreadRunning = false;
    }
    mDelegateChanged.notify_all();
    for (UInt32 slot = 0; slot < kSRAudioInputSlots; ++slot)
        if (inputExists(slot))
            mLocks[slot].raise();
    if (mFeederId.load() != std::this_thread::get_id())
        joinFeeder();
    return noErr;
}

void SRAudioInput::drainOutput() {
    const auto deadline = std::chrono::steady_clock::now() + kDrainLimit;
    // Counted before the first look at the passes: a pass after that look wakes this sleep.
    mDrainsWaiting.fetch_add(1);
    const struct Leave {
        std::atomic<std::uint32_t>& waiting;
        ~Leave() { waiting.fetch_sub(1); }
    } leave{mDrainsWaiting};
    for (;;) {
        // Read before the look: a pass after it changes the word, and the sleep ends at once.
        const std::uint32_t passes = mFeederPasses.load();
        if (!mFeederThreadRunning.load() || !delegate() || feederStarved())
            return;
        if (!Foundation::waitWordUntil(mFeederPasses, passes, deadline))
            return;
    }
}

void SRAudioInput::tellFeederPassed() {
    mFeederPasses.fetch_add(1);
    // The kernel is entered only while a drain sleeps, not on every pass.
    if (mDrainsWaiting.load() != 0)
        Foundation::wakeWord(mFeederPasses);
}

bool SRAudioInput::feederStarved() const {
    bool fed = false; // some slot feeds the render at all
    for (UInt32 slot = 0; slot < kSRAudioInputSlots; ++slot) {
        if (!hasSource(slot))
            continue;
        fed = true;
        const UInt32 stored = mRingBuffers[slot]->stored();
        if (stored == 0 || stored < mCurrentReadRequests[slot].load())
            return true;
    }
    return !fed;
}

void SRAudioInput::joinFeeder() {
    if (mFeeder && mFeeder->joinable() && mFeederId.load() != std::this_thread::get_id()) {
        mFeeder->join();
        mFeeder.reset();
    }
}

void SRAudioInput::feederThread() {
    mFeederId = std::this_thread::get_id();
    std::vector<UInt8> buffer(kSRAudioInputRingBytes);
    while (mFeederThreadRunning.load()) {
        UInt32 length = UInt32(buffer.size());
        const OSStatus status = readGraph(buffer.data(), &length, kSRFeederFrames);
        const std::shared_ptr<SRAudioInputDelegate> target = delegate();
        if (!target) {
            if (status != noErr)
                awaitDelegate();
            continue;
        }
        if (status != noErr)
            break;
        target->processAudioBuffer(buffer.data(), length);
        tellFeederPassed();
    }
    mFeederThreadRunning = false;
    mFeederId = std::thread::id();
    tellFeederPassed();
}

void SRAudioInput::awaitDelegate() {
    std::unique_lock<std::mutex> guard(mDelegateLock);
    mDelegateChanged.wait_for(guard, kFeederRetryInterval,
                              [&] { return delegate() || !mFeederThreadRunning.load(); });
}

OSStatus SRAudioInput::readGraph(void* destination, UInt32* length, UInt32 frames) {
    if (!mBufferList || !length)
        return 1;
    // A slot whose format changed gets its converter told between renders, never inside one.
    applyFormatChanges();
    AudioBuffer& rendered = mBufferList->mBuffers[0];
    // The unit refuses a buffer smaller than the render, so the full size is offered each time.
    rendered.mDataByteSize = kSRAudioInputRingBytes;
    rendered.mNumberChannels = mOutputDesc.mChannelsPerFrame;
    const SInt32 direct = directSlot(frames);
    mRenderedDirectly.store(direct >= 0);
    if (direct >= 0) {
        if (const OSStatus status = renderDirectly(UInt32(direct), frames, rendered))
            return status;
    } else {
        AudioUnitRenderActionFlags flags = 0;
        if (const OSStatus status =
                AudioUnitRender(mOutputUnit, &flags, &mRenderTimeStamp, 0, frames, mBufferList))
            return status;
    }
    mRenderTimeStamp.mSampleTime += frames;
    const UInt32 bytes = rendered.mDataByteSize;
    if (bytes > *length)
        return 1;
    std::memcpy(destination, rendered.mData, bytes);
    if (const OSStatus status = mPlayThruBuffer->write(destination, bytes))
        return status;
    *length = bytes;
    return noErr;
}

SInt32 SRAudioInput::directSlot(UInt32 frames) const {
    using AudioToolboxDetail::IsNativeFloat32;
    using AudioToolboxDetail::IsNonInterleaved;
    if (!mDirectAllowed.load() || mEQEnabled.load() || frames > kMaxDirectFrames ||
        !IsNativeFloat32(mOutputDesc) || IsNonInterleaved(mOutputDesc) ||
        mOutputDesc.mChannelsPerFrame != 2)
        return -1;
    SInt32 only = -1;
    for (UInt32 slot = 0; slot < kSRAudioInputSlots; ++slot) {
        if (!inputExists(slot))
            continue;
        if (only >= 0 || !hasSource(slot))
            return -1;
        only = SInt32(slot);
    }
    if (only < 0)
        return -1;
    // The graph's converter would only spread a mono source over both sides or pass a stereo
    // one on; its mixers pass a single stereo bus at unity gain on as it is.
    const AudioStreamBasicDescription format = mAudioDescs[UInt32(only)].load();
    const bool plain = IsNativeFloat32(format) && !IsNonInterleaved(format) &&
                       (format.mChannelsPerFrame == 1 || format.mChannelsPerFrame == 2) &&
                       format.mSampleRate == mOutputDesc.mSampleRate;
    return plain ? only : -1;
}

OSStatus SRAudioInput::renderDirectly(UInt32 slot, UInt32 frames, AudioBuffer& rendered) {
    const UInt32 channels = mAudioDescs[slot].load().mChannelsPerFrame;
    auto* out = static_cast<float*>(rendered.mData);
    UInt32 amount = frames * channels * UInt32(sizeof(float));
    if (const OSStatus status =
            readRingBuffer(slot, channels == 2 ? out : mDirectInput.data(), &amount))
        return status;
    if (channels == 1) {
        static const std::vector<SInt32> kBothSides{0, 0};
        AudioToolboxDetail::MapChannels(mDirectInput.data(), 1, kBothSides, frames, out);
    }
    rendered.mDataByteSize = frames * 2 * UInt32(sizeof(float));
    mDirectMeter.add({out, out + 1}, 2, frames, mOutputDesc.mSampleRate);
    return noErr;
}

std::shared_ptr<SRAudioInputDelegate> SRAudioInput::delegate() const {
    const Foundation::SwappedList<std::shared_ptr<SRAudioInputDelegate>>::Reader reader(mDelegate);
    return reader.items().empty() ? nullptr : reader.items().front();
}

void SRAudioInput::setDelegate(std::shared_ptr<SRAudioInputDelegate> delegate) {
    // The feeder reads the delegate on every pass without a lock.
    mDelegate.change([&](std::vector<std::shared_ptr<SRAudioInputDelegate>>& list) {
        list.assign(1, std::move(delegate));
    });
    // A feeder in awaitDelegate looks at the delegate under this lock: once it is taken here,
    // one that saw none is already waiting and gets the notification.
    { std::lock_guard<std::mutex> guard(mDelegateLock); }
    mDelegateChanged.notify_all();
}

std::shared_ptr<void> SRAudioInput::userInfo() const {
    std::lock_guard<std::mutex> guard(mDelegateLock);
    return mUserInfo;
}

void SRAudioInput::setUserInfo(std::shared_ptr<void> userInfo) {
    std::lock_guard<std::mutex> guard(mDelegateLock);
    mUserInfo = std::move(userInfo);
}
