#pragma once
// The state of the hardware layer behind the API: the device table as the backend reports it,
// the defaults, the property listeners with their notification thread, and the I/O procedures
// of each device. One instance for the process (shared()).

#include "CoreAudio/HALBackend.h"
#include "CoreAudio/NotificationThread.h"
#include "Foundation/SwappedList.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace CoreAudio {

struct HALDevice {
    AudioDeviceID id = kAudioDeviceUnknown;
    AudioStreamID inputStream = kAudioStreamUnknown; // unknown when the side has no channels
    AudioStreamID outputStream = kAudioStreamUnknown;
    HALDeviceInfo info;
    bool alive = true;
    bool running = false; // any I/O procedure started
    const HALSide& side(bool isInput) const { return isInput ? info.input : info.output; }
};

// A change to announce: channel may be the wildcard; sides is a mask of kInputSide/kOutputSide.
struct HALDeviceEvent {
    AudioDeviceID device;
    UInt32 channel;
    unsigned sides;
    AudioDevicePropertyID property;
};
constexpr unsigned kInputSide = 1;
constexpr unsigned kOutputSide = 2;

class HALCore {
public:
    static HALCore& shared();
    ~HALCore();

    // Backend selection (see HALControl.h).
    std::string backendName();
    // Drops the old backend and everything it reported, then makes the new one; false (and no
    // backend until the next call chooses one) when make gives none.
    bool replaceBackend(const std::function<std::unique_ptr<HALBackend>(HALCore&)>& make);
    // The backend, chosen first when there is none; not for the backends themselves, which are
    // never asked to wait for their own construction.
    HALBackend* backend();
    void ensureBackend();
    NotificationThread& notifications() { return mNotifications; }

    // Reports of the backend, from any of its threads; each change is announced to the
    // listeners.
    AudioDeviceID addDevice(const HALDeviceInfo& info);
    void updateDevice(AudioDeviceID device, const HALDeviceInfo& info);
    void removeDevice(AudioDeviceID device);
    void setDefaultDevice(bool isInput, AudioDeviceID device);
    // The output for the system's own sounds; unknown (the default) means it follows the
    // default output.
    void setDefaultSystemOutput(AudioDeviceID device);
    // One I/O cycle of a device, on its I/O thread: input holds frames x input channels
    // interleaved samples (or is null), output receives frames x output channels (or is null).
    // The cycles of one device never overlap: the backend runs them on one thread, or
    // serialises them. Takes no lock an API caller takes and, in steady state, allocates
    // nothing; the procedures are called with no lock held.
    void runCycle(AudioDeviceID device, const float* input, float* output, UInt32 frames,
                  Float64 sampleTime);

    // Reads: copies taken under the lock. Like everything below, they never choose a backend:
    // the API calls ensureBackend first.
    std::optional<HALDevice> device(AudioDeviceID device);
    // Frames per I/O cycle; an I/O thread may ask before every cycle: takes no lock.
    UInt32 ioBufferFrames(AudioDeviceID device);
    std::optional<HALDevice> deviceOfStream(AudioStreamID stream, bool* isInput);
    std::optional<HALDevice> deviceWithUID(const std::string& uid);
    std::vector<AudioDeviceID> deviceList();
    AudioDeviceID defaultDevice(bool isInput);
    AudioDeviceID defaultSystemOutput();
    // Changes asked through the API: the backend is asked first, then the table updated.
    OSStatus changeRate(AudioDeviceID device, Float64 rate);
    OSStatus changeVolume(AudioDeviceID device, bool isInput, UInt32 channel, Float32 decibels);
    OSStatus changeDataSource(AudioDeviceID device, bool isInput, UInt32 source);
    OSStatus changeBufferFrames(AudioDeviceID device, UInt32 frames);
    OSStatus changeDefault(bool isInput, AudioDeviceID device);

    // Listeners.
    OSStatus addHardwareListener(AudioHardwarePropertyID property,
                                 AudioHardwarePropertyListenerProc proc, void* client);
    OSStatus removeHardwareListener(AudioHardwarePropertyID property,
                                    AudioHardwarePropertyListenerProc proc);
    OSStatus addDeviceListener(AudioDeviceID device, UInt32 channel, bool isInput,
                               AudioDevicePropertyID property, AudioDevicePropertyListenerProc proc,
                               void* client);
    // Removes the first registration that matches; with a client, only one made with it.
    OSStatus removeDeviceListener(AudioDeviceID device, UInt32 channel, bool isInput,
                                  AudioDevicePropertyID property,
                                  AudioDevicePropertyListenerProc proc,
                                  std::optional<void*> client = std::nullopt);
    void notifyHardware(AudioHardwarePropertyID property);
    void notifyDevice(const HALDeviceEvent& event);

    // I/O procedures.
    OSStatus addIOProc(AudioDeviceID device, AudioDeviceIOProc proc, void* client);
    OSStatus removeIOProc(AudioDeviceID device, AudioDeviceIOProc proc);
    OSStatus startIOProc(AudioDeviceID device, AudioDeviceIOProc proc);
    OSStatus stopIOProc(AudioDeviceID device, AudioDeviceIOProc proc);
    OSStatus streamUsage(AudioDeviceID device, bool isInput, AudioDeviceIOProc proc,
                         std::vector<UInt32>* on);
    OSStatus setStreamUsage(AudioDeviceID device, bool isInput, AudioDeviceIOProc proc,
                            const std::vector<UInt32>& on);

private:
    HALCore();
    struct DeviceListener {
        unsigned long long token;
        AudioDeviceID device;
        UInt32 channel;
        bool isInput;
        AudioDevicePropertyID property;
        AudioDevicePropertyListenerProc proc;
        void* client;
    };
    struct HardwareListener {
        unsigned long long token;
        AudioHardwarePropertyID property;
        AudioHardwarePropertyListenerProc proc;
        void* client;
    };
    static constexpr size_t kMaxProcsPerDevice = 8;
    // One registered procedure. proc and client change only while the slot is not started
    // and the cycle that may have seen it started has ended; the cycle reads them after it has
    // seen started.
    struct IOProcSlot {
        std::atomic<AudioDeviceIOProc> proc{nullptr};
        std::atomic<void*> client{nullptr};
        bool used = false; // under DeviceIO::lock only
        std::atomic<bool> started{false};
        std::atomic<bool> inputOn{true};
        std::atomic<bool> outputOn{true};
    };
    // Shared with the device's I/O thread, which takes none of its locks.
    struct DeviceIO {
        std::mutex lock; // registrations and starts, among API callers; never the cycle's
        std::array<IOProcSlot, kMaxProcsPerDevice> procs;
        std::atomic<UInt32> cycleCount{0}; // odd while a cycle runs
        std::atomic<UInt32> waiters{0};    // callers waiting for the cycle to end
        std::vector<float> scratch;        // the cycle's own
        std::atomic<bool> running{false};  // any procedure started; written under lock
        std::atomic<UInt32> bufferFrames{512};
        std::atomic<UInt32> inputChannels{0};
        std::atomic<UInt32> outputChannels{0};
    };
    struct DeviceIOSlot {
        AudioDeviceID id;
        std::shared_ptr<DeviceIO> io;
    };

    HALBackend* currentBackend();
    template <class F> OSStatus withBackend(F&& call);
    void dropEverything();
    std::shared_ptr<DeviceIO> deviceIO(AudioDeviceID device);
    static IOProcSlot* findProc(DeviceIO& io, AudioDeviceIOProc proc);
    static size_t startedCount(const DeviceIO& io);
    static void awaitCycle(DeviceIO& io);
    static void runProcs(DeviceIO& io, AudioDeviceID device, const float* input, float* output,
                         UInt32 frames, const AudioTimeStamp& now);
    void stopDevice(AudioDeviceID device);
    void announceRunning(AudioDeviceID device);
    unsigned long long nextToken();
    void finishDelivery();
    void awaitDelivery(std::unique_lock<std::mutex>& lock, unsigned long long token);
    void deliverDevice(const HALDeviceEvent& event, unsigned long long before);
    void deliverHardware(AudioHardwarePropertyID property, unsigned long long before);
    void announceChanges(const HALDevice& before, const HALDeviceInfo& after);

    std::mutex mMutex; // devices, defaults, backend pointer
    std::map<AudioDeviceID, HALDevice> mDevices;
    std::vector<AudioDeviceID> mOrder;
    // The I/O state of each device, found by the I/O threads without a lock.
    Foundation::SwappedList<DeviceIOSlot> mIO;
    AudioDeviceID mDefaultInput = kAudioDeviceUnknown;
    AudioDeviceID mDefaultOutput = kAudioDeviceUnknown;
    AudioDeviceID mDefaultSystemOutput = kAudioDeviceUnknown; // unknown: the default output
    AudioObjectID mNextID = 0x100;
    std::unique_ptr<HALBackend> mBackend;
    std::atomic<bool> mHaveBackend{false};

    std::mutex mListenerMutex;
    std::vector<DeviceListener> mDeviceListeners;
    std::vector<HardwareListener> mHardwareListeners;
    unsigned long long mNextToken = 1;
    unsigned long long mDelivering = 0; // token of the listener running now, 0 for none
    std::condition_variable mDelivered;

    std::recursive_mutex mBackendSwap; // serialises backend choice and replacement
    NotificationThread mNotifications;
};

} // namespace CoreAudio
