#pragma once
// The audio input engine: up to ten sound sources gathered into one stream of rendered audio.
// Each source occupies a slot, either an input device captured by its own AudioRecord or the
// system audio delivered by the shared SRMacAudioSingleton, and writes into a byte ring of its
// own. A processing graph pulls every slot through a format converter into a stereo mixer, a
// graphic equalizer and a metering mixer, ending in a generic output unit. A feeder thread pulls
// the graph 128 frames at a time and hands each rendered buffer to the delegate; every rendered
// buffer is also copied into a play-through ring that a default output unit can play.
//
// Main thread unless a function says otherwise. Statuses: 0 success, the platform's code for a
// failed platform call, 1 for a missing slot, input or component.

#include "AudioRecord.h"
#include "AudioRing.h"
#include "SRDataReady.h"
#include "SRMacAudioSingleton.h"

#include "AudioToolbox/PowerMeter.h"
#include "Foundation/SeqLocked.h"
#include "Foundation/SwappedList.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace Foundation {
class Thread;
}

class SRAudioInput;

// Receives each rendered buffer (interleaved frames in the graph format). Feeder thread.
class SRAudioInputDelegate {
public:
    virtual ~SRAudioInputDelegate() = default;
    virtual OSStatus processAudioBuffer(const void* bytes, UInt32 length) = 0;
};

// The refcon of a slot's callbacks.
struct SRCallbackMap {
    SRAudioInput* mAudioInput = nullptr;
    SInt32 mSlot = -1;
    UInt32 mLoopCount = 0;
};

// Bands location .. location + length - 1 of the equalizer.
struct SRBandRange {
    UInt32 location = 0;
    UInt32 length = 0;
};

constexpr UInt32 kSRAudioInputSlots = 10;
constexpr UInt32 kSRAudioInputRingBytes = 524288;
constexpr UInt32 kSRFeederFrames = 128;
constexpr UInt32 kSREqualizerBands = 31;

// amplitude = 10^(dB x 0.05) - 0.000001
Float32 AudioInput_DBToAmplitude(Float32 decibels);

class SRAudioInput final : public SRMacAudioTarget {
public:
    SRAudioInput();
    // Stops play-through, the feeder and every input, then frees the graph, the capture units
    // and the rings.
    ~SRAudioInput() override;
    SRAudioInput(const SRAudioInput&) = delete;
    SRAudioInput& operator=(const SRAudioInput&) = delete;

    // ---- slots ----
    // Device 0 is the system audio (at most one slot). *format is the wanted format and comes
    // back as the one the slot delivers; *slot receives the slot. 1 when all slots are taken.
    OSStatus addAudioInput(AudioDeviceID device, UInt32 source, AudioStreamBasicDescription* format,
                           SInt32* slot);
    SInt32 firstEmptySlot() const;
    bool inputExists(UInt32 slot) const;
    UInt32 numInputs() const;
    SInt32 getRecorderSlot(const AudioRecord* record) const;
    // Any thread.
    AudioStreamBasicDescription getAudioDescription(UInt32 slot) const;
    // Records a new format for the slot; its converter learns it before the next render.
    // Hardware notification thread.
    void changeFormat(AudioStreamBasicDescription format, UInt32 slot);
    // Gives the slot's converter a new input format. Feeder thread (or before it runs).
    OSStatus setConverter(UInt32 slot, AudioStreamBasicDescription format);

    // ---- running the inputs ----
    // A system-audio slot starts only when the system audio is being captured; else it fails
    // with the capture library's reason (kAVCaptureErrNoOutputDevices, ...).
    OSStatus startInput(UInt32 slot);
    OSStatus stopInput(UInt32 slot);
    OSStatus startAllInput();
    OSStatus stopAllInput();
    // The system-audio slot runs while this input is a target of the system-audio source.
    bool isRunning(UInt32 slot) const;
    bool isRunning() const;

    // ---- the graph ----
    OSStatus createGraph(AudioStreamBasicDescription format, bool eqEnabled);
    // Whether createGraph succeeded: the feeder has something to render.
    bool hasGraph() const { return mGraphStarted; }
    AudioStreamBasicDescription outputDescription() const { return mOutputDesc; }

    // ---- the feeder ----
    // Sets the delegate and user info and starts the feeder thread (one at a time: a running
    // feeder only gets the new delegate). 0; 1 without a graph, and nothing changes.
    OSStatus startOutput(std::shared_ptr<SRAudioInputDelegate> delegate,
                         std::shared_ptr<void> userInfo);
    // Ends the feeder: wakes every waiting slot reader and, unless called on the feeder thread,
    // returns once the feeder has left. 0.
    OSStatus stopOutput();
    // Once the inputs have stopped: waits, for at most half a second, until the feeder has handed
    // the delegate what the slot rings hold, as far as a render can take it (a slot that runs
    // dry ends it). What was captured before a stop then reaches the recording. Main thread;
    // sleeps until the feeder tells of a pass, never polls.
    void drainOutput();
    bool isFeeding() const { return mFeederThreadRunning.load(); }
    // Renders `frames` frames into destination (capacity *length bytes); *length becomes the
    // rendered count. Feeder thread.
    OSStatus readGraph(void* destination, UInt32* length, UInt32 frames);
    // Whether a render that needs no mixing or equalizing (one source already in the graph's
    // rate and sample format, the equalizer off) may take the source's frames straight from its
    // ring instead of through the graph; on unless turned off. The frames and levels are the
    // graph's either way. Any thread.
    void setDirectRendering(bool allowed) { mDirectAllowed.store(allowed); }
    // Whether the last render took its frames straight from the slot. Any thread.
    bool rendersDirectly() const { return mRenderedDirectly.load(); }
    std::shared_ptr<SRAudioInputDelegate> delegate() const;
    void setDelegate(std::shared_ptr<SRAudioInputDelegate> delegate);
    std::shared_ptr<void> userInfo() const;
    void setUserInfo(std::shared_ptr<void> userInfo);

    // ---- the slot rings ----
    // Appends to the slot's ring and wakes the feeder once enough is stored. Device I/O threads
    // and the capture consumer thread; takes no lock, never waits, never allocates.
    OSStatus writeRingBuffer(UInt32 slot, const void* bytes, UInt32 length);
    // Delivers exactly *amount bytes: waits until that many are stored (or the feeder stops),
    // then reads; bytes short of the request are zeros. Feeder thread.
    OSStatus readRingBuffer(UInt32 slot, void* destination, UInt32* amount);
    // The system audio's delivery into its slot. Capture consumer thread.
    OSStatus processAudioBuffer(const void* bytes, UInt32 size, UInt64 timeStamp) override;
    // Bytes the slot's ring dropped unread because a writer overtook the reader. Any thread.
    UInt64 droppedBytes(UInt32 slot) const;

    // ---- levels, equalizer, gain ----
    // The metering mixer's averaged power as an amplitude; 0.0 when it cannot be read. Main or
    // feeder thread.
    Float32 leftLevel() const;
    Float32 rightLevel() const;
    OSStatus setEQEnabled(bool enabled);
    OSStatus turnEQOn() { return setEQEnabled(true); }
    OSStatus turnEQOff() { return setEQEnabled(false); }
    // Spreads N slider values over the 31 bands: value i covers bands i x (31 / N) up to
    // (i + 1) x (31 / N) - 1, the last value runs to band 30. No values: nothing changes.
    void adjustEQ(const std::vector<Float32>& values);
    OSStatus setEQRange(SRBandRange bands, Float32 value);
    OSStatus setEQ(UInt32 band, Float32 value);
    // Input volume as a fraction 0..1 of each device's range; system audio is left alone. What
    // a device had before is given back when its slot stops (SRInputVolumes).
    OSStatus setGain(Float32 gain);
    OSStatus setGain(Float32 gain, UInt32 slot);
    // Input volume at a level of the sound server's own scale, 0.5 each device's normal volume
    // and 1.0 its top (AI_GainOfLevel).
    OSStatus setLevel(Float32 level);
    bool supportsGain() const;
    bool supportsGainInSlot(UInt32 slot) const;

    // ---- play-through ----
    OSStatus initPlayThru(AudioDeviceID device, UInt32 source);
    OSStatus setPlayThruDevice(AudioDeviceID device, UInt32 source);
    OSStatus startPlayThru();
    OSStatus stopPlayThru();
    bool isPlayingThru() const { return mIsPlayingThru.load(); }

    // The play-through callback's refcon.
    struct PlayThruMap {
        AudioRing* ring = nullptr;
        UInt32 bytesPerFrame = 0;
    };

private:
    bool isMacAudioSlot(UInt32 slot) const;
    bool isDeviceSlot(UInt32 slot) const;
    bool hasSource(UInt32 slot) const;
    // Whether some slot holds less than the feeder's next read of it: it can render no more.
    bool feederStarved() const;
    // Tells a drain waiting in drainOutput that the feeder moved on. Feeder thread.
    void tellFeederPassed();
    // Waits until the slot holds `want` bytes or the feeder stops; the stored count.
    UInt32 awaitBytes(UInt32 slot, UInt32 want);
    // Gives each slot converter whose format changed its new input format. Feeder thread.
    void applyFormatChanges();
    void feederThread();
    // The slot a render may take straight from its ring, or -1 when the graph must mix,
    // convert or equalize. Feeder thread.
    SInt32 directSlot(UInt32 frames) const;
    // Renders `frames` frames of the slot into `rendered` as the graph would, metered as its
    // metering mixer meters. Feeder thread.
    OSStatus renderDirectly(UInt32 slot, UInt32 frames, AudioBuffer& rendered);
    // After a failed render without a delegate: waits until a delegate comes, the feeder is
    // stopped or a retry is due, so that a graph that cannot render never spins. Feeder thread.
    void awaitDelegate();
    void joinFeeder();

    OSStatus createConverterNodes();
    OSStatus createMixerNode();
    OSStatus createEQNode();
    OSStatus createOutputNode();
    OSStatus setInputDescriptions();
    OSStatus setOutputDescription(const AudioStreamBasicDescription& format);
    OSStatus setRenderCallbacks();
    OSStatus connectNodes();
    Float32 level(AudioUnitParameterID parameter) const;

    OSStatus destroyPlayThru();
    OSStatus destroyGraph();
    OSStatus destroyRecorders();
    OSStatus destroyRingBuffers();
    OSStatus destroyMixerBuffer();

    // The delegate (one item, or none), which the feeder takes on every pass without a lock.
    mutable Foundation::SwappedList<std::shared_ptr<SRAudioInputDelegate>> mDelegate;
    mutable std::mutex mDelegateLock;         // the user info, and the wait for a delegate
    std::condition_variable mDelegateChanged; // a delegate came or the feeder was stopped
    std::shared_ptr<void> mUserInfo;
    std::atomic<bool> mFeederThreadRunning{false};
    std::unique_ptr<Foundation::Thread> mFeeder;
    std::atomic<std::thread::id> mFeederId{};
    std::shared_ptr<SRMacAudioSingleton> macAudioSingleton;

    // Per slot. The rings have one writer (the slot's source) and one reader (the feeder); the
    // read request is the feeder's, the format is stored by the main and notification threads.
    std::array<std::unique_ptr<AudioRing>, kSRAudioInputSlots> mRingBuffers;
    std::array<Foundation::SeqLocked<AudioStreamBasicDescription>, kSRAudioInputSlots> mAudioDescs;
    std::array<std::atomic<bool>, kSRAudioInputSlots> mAudioDescChanged{};
    std::array<AudioRecord*, kSRAudioInputSlots> mRecorders{};
    std::array<AURenderCallbackStruct, kSRAudioInputSlots> mCallbacks{};
    std::array<SRCallbackMap, kSRAudioInputSlots> mCallbackMaps{};
    std::array<SRDataReady, kSRAudioInputSlots> mLocks;
    std::array<std::atomic<UInt32>, kSRAudioInputSlots> mCurrentReadRequests{};
    // Counts the feeder's passes (and its waits and its end), so that a drain sleeps on it.
    std::atomic<std::uint32_t> mFeederPasses{0};
    std::atomic<std::uint32_t> mDrainsWaiting{0}; // drains sleeping on the passes
    std::array<AUNode, kSRAudioInputSlots> mConverterNodes{};
    std::array<AudioUnit, kSRAudioInputSlots> mConverterUnits{};

    AUGraph mGraph = nullptr;
    bool mGraphStarted = false;
    AUNode mMixerNode = 0, mEqualizerNode = 0, mOutputMixerNode = 0, mOutputConverterNode = 0;
    AudioUnit mOutputUnit = nullptr, mMixerUnit = nullptr, mEqualizerUnit = nullptr,
              mOutputMixerUnit = nullptr;
    std::atomic<bool> mEQEnabled{false};
    std::atomic<bool> mDirectAllowed{true};
    // Whether the last render skipped the graph: the levels are then the direct meter's.
    std::atomic<bool> mRenderedDirectly{false};
    AudioToolboxDetail::PowerMeter mDirectMeter;
    std::vector<float> mDirectInput; // a mono slot's frames before both sides get them
    AudioStreamBasicDescription mOutputDesc{};
    std::atomic<SInt32> mMacAudioSlot{-1};
    AudioBufferList* mBufferList = nullptr; // render target, feeder thread
    AudioTimeStamp mRenderTimeStamp{};

    AudioUnit mPlayThruOutputUnit = nullptr;
    PlayThruMap mPlayThruCallbackMap;
    // The feeder writes, the play-through output reads; a start drops what it held.
    std::unique_ptr<AudioRing> mPlayThruBuffer;
    std::atomic<bool> mIsPlayingThru{false};
};
