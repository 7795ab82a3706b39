// The sound-server backend: sources are input devices (monitors of sinks are left out), sinks
// are output devices. Everything of the server is touched under the threaded main loop's lock;
// the loop's own thread runs the subscription events and the streams, and so is the I/O thread
// of every device.
//
// A source may deliver its audio in large bursts whatever latency a stream asks for (a source
// with a fixed latency of seconds): captured audio is queued and handed to the procedures one
// buffer at a time as the clock reaches it (CapturePacer), driven by each arrival and by a
// timer of the loop. A source's I/O buffer is about a tenth of a second of whole 512-frame
// buffers: the fragment asked of the server, and one wake-up of the loop thread and of the
// readers behind the procedures.
//
// No wait on the server is unbounded: a server that accepts the connection and never answers
// costs the caller a few seconds and an error. When the server goes away its devices are
// removed as if unplugged, and a thread of the backend's own connects again with growing
// pauses; the devices of the new server are then added as new devices, and the layer's
// listeners, which outlive the connection, hear of them.

#include "CoreAudio/CapturePacer.h"
#include "CoreAudio/HALCore.h"
#include "CoreAudio/PulseCallback.h"
#include "CoreAudio/PulseDeadline.h"

#include <pulse/ext-stream-restore.h>
#include <pulse/pulseaudio.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <thread>
#include <utility>

namespace CoreAudio {

namespace {

// Volumes below this are shown as it; the server's own floor is minus infinity.
constexpr double kFloorDecibels = -60.0;
// The top of the server's own mixer scale (its recommended largest volume for a user interface,
// about 153 %); volumes above it are shown as it.
double TopDecibels() {
    return pa_sw_volume_to_dB(PA_VOLUME_UI_MAX);
}
constexpr pa_usec_t kConnectTimeout = 3 * PA_USEC_PER_SEC;
// How long a request (an operation, a stream's connection) may wait for the server's answer.
constexpr pa_usec_t kAnswerTimeout = 3 * PA_USEC_PER_SEC;
// The stored routing rule of the system's event sounds, when the server keeps one.
constexpr const char* kEventSoundRule = "sink-input-by-media-role:event";
// A source's I/O cycle: whole buffers of this many frames lasting about kCaptureCycleSeconds,
// at most kMaxCaptureCycleFrames (what a capture unit renders in one piece). A cycle per small
// buffer would wake the loop thread and every reader behind the procedures ten times as often.
constexpr UInt32 kCaptureBufferFrames = 512;
constexpr double kCaptureCycleSeconds = 0.1;
constexpr UInt32 kMaxCaptureCycleFrames = 4096;

UInt32 CaptureCycleFrames(UInt32 rate) {
    const UInt32 wanted = std::min(UInt32(rate * kCaptureCycleSeconds), kMaxCaptureCycleFrames);
    return std::max<UInt32>(wanted / kCaptureBufferFrames, 1) * kCaptureBufferFrames;
}

// Stable 32-bit id of a port, from its name.
UInt32 PortID(const char* name) {
    UInt32 hash = 2166136261u;
    for (const char* c = name; *c; ++c) {
        hash ^= UInt8(*c);
        hash *= 16777619u;
    }
    return hash;
}

Float32 DecibelsOf(pa_volume_t volume) {
    const double decibels = pa_sw_volume_to_dB(volume);
    return Float32(std::isfinite(decibels) ? std::clamp(decibels, kFloorDecibels, TopDecibels())
                                           : kFloorDecibels);
}

pa_volume_t VolumeOf(Float32 decibels) {
    return decibels <= kFloorDecibels ? PA_VOLUME_MUTED : pa_sw_volume_from_dB(decibels);
}

// One side of a device as the server describes it.
template <class PortInfo>
HALSide SideOf(const pa_sample_spec& spec, const pa_cvolume& volume, PortInfo** ports,
               UInt32 portCount, const PortInfo* active, pa_usec_t latency) {
    HALSide side;
    side.channels = spec.channels;
    side.hasVolume = true;
    side.decibels = {kFloorDecibels, TopDecibels()};
    side.volume.push_back(DecibelsOf(pa_cvolume_max(&volume)));
    for (UInt32 c = 0; c < spec.channels; ++c)
        side.volume.push_back(DecibelsOf(c < volume.channels ? volume.values[c] : PA_VOLUME_NORM));
    for (UInt32 p = 0; p < portCount; ++p)
        side.sources.push_back({PortID(ports[p]->name), ports[p]->description});
    if (active)
        side.source = PortID(active->name);
    side.latency = UInt32(double(latency) * spec.rate / 1e6);
    return side;
}

struct PulseDevice {
    AudioDeviceID id = kAudioDeviceUnknown;
    bool isSource = false;
    uint32_t index = PA_INVALID_INDEX;
    std::string name; // the server's name, also the UID
    pa_sample_spec spec{};
    pa_cvolume volume{};
    std::map<UInt32, std::string> ports; // id -> server's port name
    // I/O, on the loop thread.
    pa_stream* stream = nullptr;
    UInt32 bufferFrames = 512;
    CapturePacer captured;         // a source's audio not yet handed on
    pa_time_event* pace = nullptr; // a source's next hand-on when no audio arrives before it
    pa_usec_t paceAt = PA_USEC_INVALID; // when that timer fires
    std::vector<float> pending;    // rendered samples not yet written
    std::vector<float> output;
    Float64 sampleTime = 0.0;
};

class PulseBackend final : public HALBackend {
public:
    explicit PulseBackend(HALCore& core) : mCore(core) {}

    ~PulseBackend() override {
        if (!mLoop)
            return;
        if (mReconnector.joinable()) {
            {
                Lock lock(*this);
                mQuit = true;
                pa_threaded_mainloop_signal(mLoop, 0);
            }
            mReconnector.join();
        }
        pa_threaded_mainloop_lock(mLoop);
        for (auto& [id, device] : mDevices)
            closeStream(*device);
        if (mContext)
            pa_context_disconnect(mContext);
        pa_threaded_mainloop_unlock(mLoop);
        pa_threaded_mainloop_stop(mLoop);
        releaseRetired();
        if (mContext)
            pa_context_unref(mContext);
        pa_threaded_mainloop_free(mLoop);
    }

    // Connects and reads the devices and defaults; false when no server answers in time.
    bool start() {
        mLoop = pa_threaded_mainloop_new();
        if (!mLoop || pa_threaded_mainloop_start(mLoop) < 0)
            return false;
        {
            Lock lock(*this);
            if (!connect())
                return false;
        }
        mReconnector = std::thread([this] { reconnectWhenLost(); });
        return true;
    }

    std::string name() const override { return "pulse"; }

    OSStatus setNominalRate(AudioDeviceID, Float64) override {
        return kAudioHardwareIllegalOperationError; // the server resamples; rates are its own
    }

    OSStatus setVolume(AudioDeviceID id, bool isInput, UInt32 channel, Float32 decibels) override {
        Lock lock(*this);
        auto* device = find(id);
        if (!device || device->isSource != isInput)
            return kAudioHardwareBadDeviceError;
        pa_cvolume volume = device->volume;
        volume.channels = device->spec.channels;
        for (UInt32 c = 0; c < volume.channels; ++c)
            if (channel == 0 || channel == c + 1)
                volume.values[c] = VolumeOf(decibels);
        device->volume = volume;
        pa_operation* op = device->isSource
                               ? pa_context_set_source_volume_by_index(
                                     mContext, device->index, &volume,
                                     PulseBoundary<&PulseBackend::succeeded>::call, this)
                               : pa_context_set_sink_volume_by_index(
                                     mContext, device->index, &volume,
                                     PulseBoundary<&PulseBackend::succeeded>::call, this);
        return wait(op) ? noErr : kAudioHardwareUnspecifiedError;
    }

    OSStatus setDataSource(AudioDeviceID id, bool isInput, UInt32 source) override {
        Lock lock(*this);
        auto* device = find(id);
        if (!device || device->isSource != isInput)
            return kAudioHardwareBadDeviceError;
        auto port = device->ports.find(source);
        if (port == device->ports.end())
            return kAudioHardwareIllegalOperationError;
        pa_operation* op =
            device->isSource
                ? pa_context_set_source_port_by_index(mContext, device->index, port->second.c_str(),
                                                      PulseBoundary<&PulseBackend::succeeded>::call,
                                                      this)
                : pa_context_set_sink_port_by_index(mContext, device->index, port->second.c_str(),
                                                    PulseBoundary<&PulseBackend::succeeded>::call,
                                                    this);
        return wait(op) ? noErr : kAudioHardwareUnspecifiedError;
    }

    OSStatus setDefaultDevice(bool isInput, AudioDeviceID id) override {
        Lock lock(*this);
        auto* device = find(id);
        if (!device || device->isSource != isInput)
            return kAudioHardwareBadDeviceError;
        pa_operation* op =
            isInput
                ? pa_context_set_default_source(mContext, device->name.c_str(),
                                                PulseBoundary<&PulseBackend::succeeded>::call, this)
                : pa_context_set_default_sink(mContext, device->name.c_str(),
                                              PulseBoundary<&PulseBackend::succeeded>::call, this);
        return wait(op) ? noErr : kAudioHardwareUnspecifiedError;
    }

    OSStatus startIO(AudioDeviceID id, UInt32 bufferFrames) override {
        Lock lock(*this);
        if (!lock.inLoop())
            releaseRetired();
        auto* device = find(id);
        if (!device)
            return kAudioHardwareBadDeviceError;
        if (device->stream)
            return noErr;
        device->bufferFrames = bufferFrames;
        device->pending.clear();
        if (device->isSource)
            device->captured.start(device->spec.channels, bufferFrames, device->spec.rate);
        else
            device->pending.reserve(size_t(bufferFrames) * device->spec.channels * 4);
        device->output.assign(size_t(bufferFrames) * device->spec.channels, 0.0f);
        pa_sample_spec spec = device->spec;
        spec.format = PA_SAMPLE_FLOAT32LE;
        pa_stream* stream =
            pa_stream_new(mContext, device->isSource ? "capture" : "playback", &spec, nullptr);
        if (!stream)
            return kAudioHardwareUnspecifiedError;
        const uint32_t bufferBytes = uint32_t(pa_frame_size(&spec) * bufferFrames);
        pa_buffer_attr attr;
        attr.maxlength = uint32_t(-1);
        attr.fragsize = bufferBytes;
        attr.tlength = 2 * bufferBytes;
        attr.minreq = bufferBytes;
        attr.prebuf = uint32_t(-1);
        // A stream stays on its device: when the device goes, so does the stream.
        const auto flags = pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE);
        pa_stream_set_state_callback(stream, PulseBoundary<&PulseBackend::streamState>::call, this);
        int connected;
        if (device->isSource) {
            pa_stream_set_read_callback(stream, PulseBoundary<&PulseBackend::readable>::call, this);
            connected = pa_stream_connect_record(stream, device->name.c_str(), &attr, flags);
        } else {
            pa_stream_set_write_callback(stream, PulseBoundary<&PulseBackend::writable>::call,
                                         this);
            connected = pa_stream_connect_playback(stream, device->name.c_str(), &attr, flags,
                                                   nullptr, nullptr);
        }
        if (connected < 0) {
            pa_stream_unref(stream);
            return kAudioHardwareUnspecifiedError;
        }
        device->stream = stream;
        if (device->isSource) {
            device->pace = pa_context_rttime_new(mContext, PA_USEC_INVALID,
                                                 PulseBoundary<&PulseBackend::paceDue>::call, this);
            device->paceAt = PA_USEC_INVALID;
        }
        if (lock.inLoop())
            return noErr;
        // While the lock is given up the server may go away with the device and its stream:
        // the stream is held here, and the device found again.
        pa_stream_ref(stream);
        waitUntil(kAnswerTimeout,
                  [&] { return pa_stream_get_state(stream) != PA_STREAM_CREATING; });
        const bool ready = pa_stream_get_state(stream) == PA_STREAM_READY;
        device = find(id);
        if (!ready && device && device->stream == stream)
            closeStream(*device);
        pa_stream_unref(stream);
        return ready && device ? noErr : kAudioHardwareBadDeviceError;
    }

    void flushIO(AudioDeviceID id) override {
        Lock lock(*this);
        auto* device = find(id);
        if (!device || !device->stream || !device->isSource || lock.inLoop())
            return;
        take(*device, device->stream);
        pa_stream* stream = device->stream;
        device->captured.drain(pa_rtclock_now(), [&](const float* samples, UInt32 frames) {
            return handOn(*device, stream, samples, frames);
        });
    }

    void stopIO(AudioDeviceID id) override {
        Lock lock(*this);
        if (auto* device = find(id))
            closeStream(*device);
        if (!lock.inLoop())
            releaseRetired();
    }

private:
    // Holds the loop's lock, unless the caller is the loop thread, which holds it already.
    class Lock {
    public:
        explicit Lock(PulseBackend& backend)
            : mLoop(backend.mLoop), mInLoop(pa_threaded_mainloop_in_thread(mLoop)) {
            if (!mInLoop)
                pa_threaded_mainloop_lock(mLoop);
        }
        ~Lock() {
            if (!mInLoop)
                pa_threaded_mainloop_unlock(mLoop);
        }
        bool inLoop() const { return mInLoop; }

    private:
        pa_threaded_mainloop* mLoop;
        bool mInLoop;
    };

    // Waits with the lock held, not on the loop thread, until done() holds, the limit passes
    // or the backend is being taken down; answers done().
    template <class Done> bool waitUntil(pa_usec_t limit, Done done) {
        return PulseWaitUntil(mLoop, mContext, limit, done, [this] { return mQuit; });
    }

    // Waits for an operation with the lock held, at most kAnswerTimeout; on the loop thread it
    // only lets it run. An operation left unanswered is cancelled.
    bool wait(pa_operation* op) {
        if (op && pa_threaded_mainloop_in_thread(mLoop)) {
            const bool live = pa_operation_get_state(op) != PA_OPERATION_CANCELLED;
            pa_operation_unref(op);
            return live;
        }
        return PulseWaitOperation(mLoop, mContext, kAnswerTimeout, op, [this] { return mQuit; });
    }

    // ---- the connection, with the lock held, not on the loop thread ----

    // A new connection in place of the old one, with every device and default read; false
    // when the server does not answer in time.
    bool connect() {
        // Made before the old one goes, so that a failure keeps a context for the waits to use.
        pa_context* made = pa_context_new(pa_threaded_mainloop_get_api(mLoop), "Sonarel Pro");
        if (!made)
            return false;
        dropContext();
        mContext = made;
        pa_context_set_state_callback(mContext, PulseBoundary<&PulseBackend::contextState>::call,
                                      this);
        if (pa_context_connect(mContext, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
            return false;
        if (!PulseWaitContextReady(mLoop, mContext, kConnectTimeout, [this] { return mQuit; })) {
            pa_context_disconnect(mContext);
            return false;
        }
        pa_context_set_subscribe_callback(mContext, PulseBoundary<&PulseBackend::subscribed>::call,
                                          this);
        const bool read =
            wait(pa_context_subscribe(mContext,
                                      pa_subscription_mask_t(PA_SUBSCRIPTION_MASK_SINK |
                                                             PA_SUBSCRIPTION_MASK_SOURCE |
                                                             PA_SUBSCRIPTION_MASK_SERVER),
                                      PulseBoundary<&PulseBackend::succeeded>::call, this)) &&
            wait(pa_context_get_sink_info_list(
                mContext, PulseBoundary<&PulseBackend::sinkInfo>::call, this)) &&
            wait(pa_context_get_source_info_list(
                mContext, PulseBoundary<&PulseBackend::sourceInfo>::call, this)) &&
            wait(pa_context_get_server_info(mContext,
                                            PulseBoundary<&PulseBackend::serverInfo>::call, this));
        if (!read) {
            pa_context_disconnect(mContext); // what was read goes with it
            return false;
        }
        followEventSounds();
        return true;
    }

    void dropContext() {
        if (!mContext)
            return;
        pa_context_set_state_callback(mContext, nullptr, nullptr);
        pa_context_set_subscribe_callback(mContext, nullptr, nullptr);
        pa_context_disconnect(mContext);
        pa_context_unref(mContext);
        mContext = nullptr;
    }

    // The backend's own thread: waits until the server goes away, then connects again.
    void reconnectWhenLost() {
        Lock lock(*this);
        for (;;) {
            while (!mLost && !mQuit)
                pa_threaded_mainloop_wait(mLoop);
            if (mQuit)
                return;
            PulseRetryPauses pauses;
            bool connected = false;
            for (pa_usec_t pause = pauses.next(); pause != PA_USEC_INVALID && !connected;
                 pause = pauses.next()) {
                waitUntil(pause, [] { return false; });
                if (mQuit)
                    return;
                releaseRetired();
                mLost = false; // a loss from here on is a loss of the new connection
                connected = connect();
            }
            if (mQuit)
                return;
            if (!connected) { // the backend stays without devices
                mLost = false;
                fprintf(stderr, "The sound server did not come back; no audio devices.\n");
            }
        }
    }

    // The output of the system's own sounds is the one the server's routing rule for event
    // sounds names, when it keeps such rules; the rule and its changes are read as they come.
    void followEventSounds() {
        pa_ext_stream_restore_set_subscribe_cb(
            mContext, PulseBoundary<&PulseBackend::rulesChanged>::call, this);
        if (pa_operation* op = pa_ext_stream_restore_subscribe(mContext, 1, nullptr, nullptr))
            pa_operation_unref(op);
        readEventSoundRule(mContext);
    }
    void readEventSoundRule(pa_context* context) {
        if (pa_operation* op = pa_ext_stream_restore_read(
                context, PulseBoundary<&PulseBackend::ruleRead>::call, this))
            pa_operation_unref(op);
    }

    PulseDevice* find(AudioDeviceID id) {
        auto found = mDevices.find(id);
        return found == mDevices.end() ? nullptr : found->second.get();
    }
    PulseDevice* findIndex(bool isSource, uint32_t index) {
        for (auto& [id, device] : mDevices)
            if (device->isSource == isSource && device->index == index)
                return device.get();
        return nullptr;
    }
    PulseDevice* findStream(pa_stream* stream) {
        for (auto& [id, device] : mDevices)
            if (device->stream == stream)
                return device.get();
        return nullptr;
    }
    PulseDevice* findPace(pa_time_event* pace) {
        for (auto& [id, device] : mDevices)
            if (device->pace == pace)
                return device.get();
        return nullptr;
    }

    // A stream is disconnected at once and released later, outside the loop's callbacks.
    void closeStream(PulseDevice& device) {
        if (device.pace) {
            pa_threaded_mainloop_get_api(mLoop)->time_free(device.pace);
            device.pace = nullptr;
        }
        if (!device.stream)
            return;
        pa_stream_set_read_callback(device.stream, nullptr, nullptr);
        pa_stream_set_write_callback(device.stream, nullptr, nullptr);
        pa_stream_set_state_callback(device.stream, nullptr, nullptr);
        pa_stream_disconnect(device.stream);
        mRetired.push_back(device.stream);
        device.stream = nullptr;
    }
    void releaseRetired() {
        for (auto* stream : mRetired)
            pa_stream_unref(stream);
        mRetired.clear();
    }

    // ---- devices, on the loop thread ----

    template <class Info, class PortInfo>
    void arrived(bool isSource, const Info& info, PortInfo** ports, UInt32 portCount,
                 const PortInfo* active) {
        auto* device = findIndex(isSource, info.index);
        HALDeviceInfo described;
        if (device) {
            if (auto current = mCore.device(device->id))
                described = current->info; // keeps what the layer itself holds (buffer size)
        } else if (isSource) {
            described.bufferFrames = CaptureCycleFrames(info.sample_spec.rate);
        }
        described.uid = info.name;
        described.name = info.description ? info.description : info.name;
        HALSide side =
            SideOf(info.sample_spec, info.volume, ports, portCount, active, info.latency);
        (isSource ? described.input : described.output) = side;
        (isSource ? described.output : described.input) = HALSide{};
        described.nominalRate = info.sample_spec.rate;
        described.rates = {{Float64(info.sample_spec.rate), Float64(info.sample_spec.rate)}};
        described.rateSettable = false;
        if (device) {
            device->spec = info.sample_spec;
            device->volume = info.volume;
            device->ports.clear();
            for (UInt32 p = 0; p < portCount; ++p)
                device->ports[PortID(ports[p]->name)] = ports[p]->name;
            mCore.updateDevice(device->id, described);
            return;
        }
        auto made = std::make_unique<PulseDevice>();
        made->isSource = isSource;
        made->index = info.index;
        made->name = info.name;
        made->spec = info.sample_spec;
        made->volume = info.volume;
        for (UInt32 p = 0; p < portCount; ++p)
            made->ports[PortID(ports[p]->name)] = ports[p]->name;
        made->id = mCore.addDevice(described);
        const AudioDeviceID id = made->id;
        mDevices[id] = std::move(made);
        applyDefaults();
    }

    void removed(bool isSource, uint32_t index) {
        auto* device = findIndex(isSource, index);
        if (!device)
            return;
        const AudioDeviceID id = device->id;
        closeStream(*device);
        mDevices.erase(id);
        mCore.removeDevice(id);
        applyDefaults();
    }

    // Without its server no device is left: each is removed as if unplugged, so that whoever
    // records from one hears of it.
    void serverGone() {
        mReady = false;
        mLost = true;
        std::vector<AudioDeviceID> ids;
        for (auto& [id, device] : mDevices) {
            closeStream(*device);
            ids.push_back(id);
        }
        mDevices.clear();
        for (auto id : ids)
            mCore.removeDevice(id);
        applyDefaults();
    }

    // The server's defaults, or the first device of a side when its default is not offered
    // (a monitor, or one that went away).
    void applyDefaults() {
        for (bool isSource : {true, false}) {
            const std::string& wanted = isSource ? mDefaultSource : mDefaultSink;
            AudioDeviceID chosen = kAudioDeviceUnknown;
            for (auto id : mCore.deviceList()) {
                auto* device = find(id);
                if (!device || device->isSource != isSource)
                    continue;
                if (device->name == wanted) {
                    chosen = id;
                    break;
                }
                if (chosen == kAudioDeviceUnknown)
                    chosen = id;
            }
            mCore.setDefaultDevice(isSource, chosen);
        }
        AudioDeviceID system = kAudioDeviceUnknown;
        for (auto& [id, device] : mDevices)
            if (!device->isSource && !mEventSink.empty() && device->name == mEventSink)
                system = id;
        mCore.setDefaultSystemOutput(system);
    }

    // ---- I/O, on the loop thread ----

    // Queues everything the stream holds for us.
    void take(PulseDevice& device, pa_stream* stream) {
        const pa_usec_t now = pa_rtclock_now();
        for (;;) {
            const void* data = nullptr;
            size_t bytes = 0;
            if (pa_stream_peek(stream, &data, &bytes) < 0 || bytes == 0)
                return;
            // A hole (no data) is queued as silence, which keeps the time.
            device.captured.append(static_cast<const float*>(data), bytes / sizeof(float), now);
            pa_stream_drop(stream);
        }
    }

    // One cycle of the procedures; false when one of them stopped the device.
    bool handOn(PulseDevice& device, pa_stream* stream, const float* samples, UInt32 frames) {
        mCore.runCycle(device.id, samples, nullptr, frames, device.sampleTime);
        device.sampleTime += frames;
        return device.stream == stream;
    }

    // Hands on what is due and sets the timer for the next buffer, a buffer's time ahead of the
    // clock. An arrival that brings a little more than the clock has reached (the clock starts
    // with the first arrival, which may have come late) then goes on at once, with no second
    // wake-up of the loop thread; and when a burst is handed on at the clock's pace, each
    // wake-up of the timer hands on two buffers instead of one, so the loop thread and the
    // readers behind the procedures wake half as often. The rings still see no more than a few
    // buffers at a time.
    void pace(PulseDevice& device, pa_stream* stream) {
        const pa_usec_t ahead = pa_usec_t(device.bufferFrames) * PA_USEC_PER_SEC /
                                std::max<uint32_t>(device.spec.rate, 1);
        const pa_usec_t now = pa_rtclock_now() + ahead;
        device.captured.pump(now, [&](const float* samples, UInt32 frames) {
            return handOn(device, stream, samples, frames);
        });
        if (device.stream != stream || !device.pace)
            return;
        const UInt64 due = device.captured.nextDue(now);
        const pa_usec_t at = due ? pa_usec_t(due) : PA_USEC_INVALID;
        // The loop's timer list is left alone while the time stays the same.
        if (at != device.paceAt) {
            device.paceAt = at;
            pa_context_rttime_restart(mContext, device.pace, at);
        }
    }

    void capture(PulseDevice& device, pa_stream* stream) {
        take(device, stream);
        pace(device, stream);
    }

    // The server asks for any number of bytes; the procedures render whole buffers, and what
    // is left of the last one is written first on the next request. Each buffer is written as
    // it is rendered, so pending never holds more than one and stays within what start
    // reserved: the loop thread does not allocate however much the server asks for.
    void play(PulseDevice& device, pa_stream* stream, size_t bytes) {
        size_t wanted = bytes / sizeof(float);
        wanted -= writeFront(stream, device.pending, wanted);
        while (wanted > 0 && !device.output.empty()) {
            mCore.runCycle(device.id, nullptr, device.output.data(), device.bufferFrames,
                           device.sampleTime);
            device.sampleTime += device.bufferFrames;
            if (device.stream != stream)
                return;
            const size_t written = std::min(wanted, device.output.size());
            writeSamples(stream, device.output.data(), written);
            device.pending.assign(device.output.begin() + long(written), device.output.end());
            wanted -= written;
        }
    }

    static void writeSamples(pa_stream* stream, const float* samples, size_t count) {
        if (count > 0)
            pa_stream_write(stream, samples, count * sizeof(float), nullptr, 0, PA_SEEK_RELATIVE);
    }

    // Writes at most wanted samples off the front of samples; returns how many.
    static size_t writeFront(pa_stream* stream, std::vector<float>& samples, size_t wanted) {
        const size_t count = std::min(wanted, samples.size());
        writeSamples(stream, samples.data(), count);
        samples.erase(samples.begin(), samples.begin() + long(count));
        return count;
    }

    // ---- callbacks ----

    static void contextState(pa_context* context, void* self) {
        auto* backend = static_cast<PulseBackend*>(self);
        const auto state = pa_context_get_state(context);
        if (state == PA_CONTEXT_READY)
            backend->mReady = true;
        else if (backend->mReady && !PA_CONTEXT_IS_GOOD(state))
            backend->serverGone();
        pa_threaded_mainloop_signal(backend->mLoop, 0);
    }
    static void succeeded(pa_context*, int, void* self) {
        pa_threaded_mainloop_signal(static_cast<PulseBackend*>(self)->mLoop, 0);
    }
    static void sinkInfo(pa_context*, const pa_sink_info* info, int eol, void* self) {
        auto* backend = static_cast<PulseBackend*>(self);
        if (eol == 0 && info)
            backend->arrived(false, *info, info->ports, info->n_ports, info->active_port);
        pa_threaded_mainloop_signal(backend->mLoop, 0);
    }
    static void sourceInfo(pa_context*, const pa_source_info* info, int eol, void* self) {
        auto* backend = static_cast<PulseBackend*>(self);
        // The monitor of a sink is what the computer plays: not an input device here.
        if (eol == 0 && info && info->monitor_of_sink == PA_INVALID_INDEX)
            backend->arrived(true, *info, info->ports, info->n_ports, info->active_port);
        pa_threaded_mainloop_signal(backend->mLoop, 0);
    }
    static void serverInfo(pa_context*, const pa_server_info* info, void* self) {
        auto* backend = static_cast<PulseBackend*>(self);
        if (info) {
            backend->mDefaultSink = info->default_sink_name ? info->default_sink_name : "";
            backend->mDefaultSource = info->default_source_name ? info->default_source_name : "";
            backend->applyDefaults();
        }
        pa_threaded_mainloop_signal(backend->mLoop, 0);
    }
    static void subscribed(pa_context* context, pa_subscription_event_type_t event, uint32_t index,
                           void* self) {
        auto* backend = static_cast<PulseBackend*>(self);
        const auto facility = event & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
        const auto type = event & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
        pa_operation* op = nullptr;
        if (facility == PA_SUBSCRIPTION_EVENT_SERVER) {
            op = pa_context_get_server_info(context, PulseBoundary<&PulseBackend::serverInfo>::call,
                                            self);
        } else if (facility == PA_SUBSCRIPTION_EVENT_SINK ||
                   facility == PA_SUBSCRIPTION_EVENT_SOURCE) {
            const bool isSource = facility == PA_SUBSCRIPTION_EVENT_SOURCE;
            if (type == PA_SUBSCRIPTION_EVENT_REMOVE)
                backend->removed(isSource, index);
            else if (isSource)
                op = pa_context_get_source_info_by_index(
                    context, index, PulseBoundary<&PulseBackend::sourceInfo>::call, self);
            else
                op = pa_context_get_sink_info_by_index(
                    context, index, PulseBoundary<&PulseBackend::sinkInfo>::call, self);
        }
        if (op)
            pa_operation_unref(op);
    }
    static void rulesChanged(pa_context* context, void* self) {
        static_cast<PulseBackend*>(self)->readEventSoundRule(context);
    }
    static void ruleRead(pa_context*, const pa_ext_stream_restore_info* info, int eol, void* self) {
        auto* backend = static_cast<PulseBackend*>(self);
        if (eol == 0) {
            if (info && info->name && std::strcmp(info->name, kEventSoundRule) == 0) {
                backend->mEventSink = info->device ? info->device : "";
                backend->mFoundRule = true;
            }
            return;
        }
        // The end of the rules, or a server that keeps none (eol < 0).
        if (!std::exchange(backend->mFoundRule, false))
            backend->mEventSink.clear();
        backend->applyDefaults();
    }
    static void streamState(pa_stream*, void* self) {
        pa_threaded_mainloop_signal(static_cast<PulseBackend*>(self)->mLoop, 0);
    }
    static void paceDue(pa_mainloop_api*, pa_time_event* event, const struct timeval*, void* self) {
        auto* backend = static_cast<PulseBackend*>(self);
        auto* device = backend->findPace(event);
        if (!device)
            return;
        device->paceAt = PA_USEC_INVALID; // a timer that fired is off until set again
        if (device->stream)
            backend->pace(*device, device->stream);
    }
    static void readable(pa_stream* stream, size_t, void* self) {
        auto* backend = static_cast<PulseBackend*>(self);
        if (auto* device = backend->findStream(stream))
            backend->capture(*device, stream);
    }
    static void writable(pa_stream* stream, size_t bytes, void* self) {
        auto* backend = static_cast<PulseBackend*>(self);
        if (auto* device = backend->findStream(stream))
            backend->play(*device, stream, bytes);
    }

    HALCore& mCore;
    pa_threaded_mainloop* mLoop = nullptr;
    pa_context* mContext = nullptr;
    // Under the loop's lock:
    bool mReady = false; // connected; cleared when the server goes away
    bool mLost = false;  // the server went away and no new connection is made yet
    bool mQuit = false;  // the backend is being taken down
    std::thread mReconnector;
    std::map<AudioDeviceID, std::unique_ptr<PulseDevice>> mDevices;
    std::vector<pa_stream*> mRetired;
    std::string mDefaultSink;
    std::string mDefaultSource;
    std::string mEventSink;  // the output the event-sound rule names, or ""
    bool mFoundRule = false; // the rule was among those read so far
};

} // namespace

std::unique_ptr<HALBackend> MakePulseHAL(HALCore& core) {
    auto backend = std::make_unique<PulseBackend>(core);
    if (!backend->start())
        return nullptr;
    return backend;
}

} // namespace CoreAudio
