#pragma once
// The tap of the system audio: opens the system-audio service's user client, configures it,
// maps the shared state block and sample ring, and runs a real-time consumer thread that
// copies whole blocks out of the ring and delivers them with their time stamps.
// Made, resumed, paused and deleted on the owner's thread (the main thread).

#include "libAVCapture/AVCaptureRing.h"
#include "libAVCapture/AVCaptureTypes.h"

#include "IOKit/IOKitLib.h"

#include <atomic>
#include <cstdint>
#include <pthread.h>

class AVCaptureStore;

// The system-audio service's class and the keys of its configuration, as the service names them.
inline constexpr const char* kAVCaptureServiceClass = "com_KestrovaSW_AudioSupport";
inline constexpr const char* kAVCaptureRateKey = "IOAudioSampleRate";      // 16.16 fixed point
inline constexpr const char* kAVCaptureChannelsKey = "IOAudioNumChannels"; // 32-bit integer
inline constexpr const char* kAVCaptureDevicesKey = "IOAudioDevices";      // array of UID strings

class AVCaptureSonarel {
public:
    // Makes a tap that delivers to the callback and runs Setup; on failure deletes it, sets
    // *tap to none and answers the status. The refcon, info and flags are the capture's
    // fields, read at each delivery.
    static OSStatus CreateWithCallback(AVCaptureSonarel** tap, AudioCallbackProc callback,
                                       void** refcon, AVCaptureInfo* info, CFArrayRef devices,
                                       const UInt32* flags);
    // The same, delivering each block as an audio record into the capture's store.
    static OSStatus CreateWithStore(AVCaptureSonarel** tap, void** refcon, AVCaptureStore* store,
                                    AVCaptureInfo* info, CFArrayRef devices, const UInt32* flags);
    // Pauses when running, closes the connection and frees the buffers.
    virtual ~AVCaptureSonarel();

    // Opens, configures and maps the service for the info's audio format and the devices
    // (the default outputs when none).
    OSStatus Setup(CFArrayRef devices);
    // Starts the consumer at the writer's current position.
    OSStatus Resume();
    // Stops and joins the consumer, delivers the whole blocks still waiting (captured before
    // the pause, but short of the consumer's wake threshold), and forgets the read position.
    OSStatus Pause();
    bool Running() const { return mThreadRunning; }
    // Who is told when a tapped output goes away; set before Resume.
    void SetGoneCallback(AudioGoneProc gone) { mGone = gone; }

    // The UIDs of the default output and default system-output devices, without repeats.
    static CFArrayRef CopyDefaultDeviceUIDs();
    static UInt32 BytesPerSample(UInt32 format);
    // Nanoseconds between two ring positions on the writer's clock.
    UInt64 PositionDistance(UInt32 cycleA, UInt32 indexA, UInt32 cycleB, UInt32 indexB) const;

    // Skips ahead because the consumer was late, and writer restarts followed. Any thread.
    UInt64 SkipCount() const { return mSkips.load(std::memory_order_relaxed); }
    // The skips and the writer's time they passed over. Any thread.
    AVCaptureAudioSkips Skips() const;
    UInt64 ResyncCount() const { return mResyncs.load(std::memory_order_relaxed); }
    // Frames and bytes delivered so far (the capture's running totals). Any thread.
    UInt64 DeliveredSamples() const { return mSamples.load(std::memory_order_relaxed); }
    UInt64 DeliveredBytes() const { return mTotalBytes.load(std::memory_order_relaxed); }
    // The delivery status that ended the consumer, 0 while it runs. Any thread.
    OSStatus DeliveryStatus() const { return mDeliveryStatus.load(); }

private:
    AVCaptureSonarel(AudioCallbackProc callback, void** refcon, AVCaptureInfo* info,
                     const UInt32* flags);
    static OSStatus Create(AVCaptureSonarel* made, AVCaptureSonarel** tap, CFArrayRef devices);
    // Called on the consumer thread: one 'as' record under the store's record lock.
    OSStatus StoreBlocks(const void* data, UInt32 byteCount, UInt32 frames, UInt64 timeStamp);

    struct RingPositions {
        AVCaptureRingPosition write;
        AVCaptureRingPosition oldest;
    };

    OSStatus Configure(CFArrayRef devices);
    OSStatus MapBuffers();
    OSStatus PrepareConsumerBuffer();
    AVCaptureRingPosition ReadWritePosition() const;
    bool GetRingPositions(RingPositions* positions);
    static void* ConsumerThreadEntry(void* self);
    void ConsumerThread();
    void TellGone();
    void ConsumeBlocks();
    void DeliverWaiting();
    void CopyBlock(UInt32 index, UInt8* to) const;
    void Resync(AVCaptureRingPosition write);
    void Advance();
    void Watchdog();
    void Fail(OSStatus status, const char* message, const char* line);
    void ReportConsumerEvents();
    void DeliverBlocks(const void* data, UInt32 byteCount, UInt64 timeStamp);

    const UInt32* mFlags;
    AVCaptureInfo* mInfo;
    AudioCallbackProc mCallback;
    AudioGoneProc mGone = nullptr;
    bool mGoneTold = false; // consumer thread
    void** mRefcon;
    AVCaptureStore* mStore = nullptr;
    io_connect_t mConnection = 0;
    UInt32 mSampleBufferSize = 0;
    UInt8* mSampleBuffer = nullptr;
    UInt32 mStateBufferSize = 0;
    UInt8* mStateBuffer = nullptr;
    AVCaptureRingGeometry mGeometry;
    // Changed by a pause to wake the consumer from its sleep; the consumer takes no lock.
    std::atomic<std::uint32_t> mWake{0};
    pthread_t mThread{};
    bool mThreadRunning = false;
    bool mRealTime = false;
    std::atomic<bool> mStop{false};
    UInt32 mConsumerBufferSize = 0;
    UInt8* mConsumerBuffer = nullptr;
    AVCaptureRingPosition mRead;
    UInt64 mTimeStamp = 0; // nanoseconds, time of the next block to be read
    std::atomic<OSStatus> mDeliveryStatus{0};
    UInt64 mLastWake = 0; // monotonic nanoseconds
    std::atomic<UInt64> mSkips{0};
    std::atomic<UInt64> mSkippedNanos{0};
    std::atomic<UInt64> mResyncs{0};
    // Kept by the consumer for ReportConsumerEvents: the first failure, a watchdog that fired.
    std::atomic<const char*> mFailMessage{nullptr};
    OSStatus mFailStatus = 0;
    const char* mFailLine = "";
    std::atomic<bool> mWatchdogTripped{false};
    UInt64 mSkipsReported = 0; // owner's thread
    std::atomic<UInt64> mSamples{0};
    std::atomic<UInt64> mTotalBytes{0};
};

// 'twos' samples from float samples: the high 16 bits of the rounded 32-bit value.
void Float32ToInt16(const float* source, SInt16* destination, UInt32 count);
// Rounds to nearest, saturating at the 32-bit limits.
SInt32 RoundToInt32(double value);
