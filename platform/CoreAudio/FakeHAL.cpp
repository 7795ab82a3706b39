// The scripted backend: devices as the test describes them, one I/O thread per running device.

#include "CoreAudio/FakeHAL.h"
#include "CoreAudio/HALCore.h"

#include <sndfile.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <numbers>
#include <optional>
#include <thread>

namespace CoreAudio {

namespace {

constexpr UInt32 kRampModulus = 1u << 24; // every integer below it is exact in a float
constexpr sf_count_t kMaxFileSamples = sf_count_t(1) << 27;

HALSide sideOf(UInt32 channels, const std::vector<FakeDataSource>& sources,
               const FakeDevice& spec) {
    HALSide side;
    side.channels = channels;
    for (const auto& source : sources)
        side.sources.push_back({source.id, source.name});
    if (!side.sources.empty())
        side.source = side.sources.front().id;
    side.hasVolume = spec.hasVolume && channels > 0;
    side.decibels = spec.decibels;
    if (side.hasVolume)
        side.volume.assign(channels + 1, spec.volumeDecibels);
    return side;
}

HALDeviceInfo infoOf(const FakeDevice& spec) {
    HALDeviceInfo info;
    info.uid = spec.uid;
    info.name = spec.name;
    info.input = sideOf(spec.inputChannels, spec.inputSources, spec);
    info.output = sideOf(spec.outputChannels, spec.outputSources, spec);
    info.rates = spec.rates;
    info.nominalRate = spec.nominalRate;
    info.rateSettable = true;
    info.stereoPair[0] = spec.stereoPair[0];
    info.stereoPair[1] = spec.stereoPair[1];
    info.bufferFrames = spec.bufferFrames;
    return info;
}

// Reads a whole file as interleaved floats; empty when it cannot be read.
std::vector<float> loadFile(const std::string& path, UInt32* channels) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file)
        return {};
    std::vector<float> samples;
    if (info.channels > 0 && info.frames > 0 && info.frames * info.channels <= kMaxFileSamples) {
        samples.resize(size_t(info.frames * info.channels));
        const auto read = sf_readf_float(file, samples.data(), info.frames);
        samples.resize(size_t(std::max<sf_count_t>(read, 0) * info.channels));
        *channels = UInt32(info.channels);
    }
    sf_close(file);
    return samples;
}

bool rateInRanges(const std::vector<AudioValueRange>& ranges, Float64 rate) {
    return std::any_of(ranges.begin(), ranges.end(), [&](const AudioValueRange& r) {
        return rate >= r.mMinimum && rate <= r.mMaximum;
    });
}

// What the I/O threads share with the backend; it outlives the backend while a thread that
// stopped itself from inside a procedure finishes.
struct Pacer {
    std::mutex mutex;
    std::condition_variable wake;
    FakeHardware::Pacing pacing = FakeHardware::Pacing::Clock;
    std::function<double()> clock;

    double now() const {
        if (clock)
            return clock();
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    // Waits until the clock reaches the deadline; false when the run was stopped first.
    bool waitUntil(double deadline, const std::atomic<bool>& stop) {
        std::unique_lock lock(mutex);
        while (!stop.load()) {
            const double t = now();
            if (t >= deadline)
                return true;
            if (clock)
                wake.wait(lock);
            else
                wake.wait_for(lock, std::chrono::duration<double>(deadline - t));
        }
        return false;
    }
    void notify() {
        std::lock_guard lock(mutex);
        wake.notify_all();
    }
};

struct FakeDeviceState {
    AudioDeviceID id = kAudioDeviceUnknown;
    FakeDevice spec;
    std::atomic<Float64> rate{44100.0};
    std::vector<float> file;
    UInt32 fileChannels = 1;
    // Touched only by the I/O thread of the current run.
    UInt64 framesMade = 0;
    double phase = 0.0;
    Float64 sampleTime = 0.0;
    std::thread thread;
    std::mutex threadLock; // held while thread is being stored
    std::shared_ptr<std::atomic<bool>> stop;
    // The input volume of each channel as an amplitude factor, by the frame from which it holds:
    // a change while the device runs holds from the frame it captures at that moment, so what it
    // captured before keeps the volume it had. Set on the caller's thread, read by the I/O thread.
    struct VolumeStep {
        UInt64 fromFrame = 0;
        std::vector<float> factors;
    };
    std::mutex volumeMutex;
    std::vector<VolumeStep> volumeSteps; // ascending; the first is in force
    // Where the current run's clock started, in the pacer's seconds and in frames made.
    std::atomic<bool> running{false};
    std::atomic<double> runOrigin{0.0};
    std::atomic<UInt64> runStartFrame{0};
    // Frames of the current run captured before the latest input volume change.
    std::atomic<UInt64> lastChangeFrame{0};

    void setInputVolume(UInt32 channel, Float32 decibels, double now) {
        const float factor = float(std::pow(10.0, double(decibels) / 20.0));
        std::lock_guard lock(volumeMutex);
        std::vector<float> factors = volumeSteps.empty()
                                         ? std::vector<float>(spec.inputChannels, 1.0f)
                                         : volumeSteps.back().factors;
        for (UInt32 c = 0; c < spec.inputChannels; ++c)
            if (channel == 0 || channel == c + 1)
                factors[c] = factor;
        const UInt64 from =
            running.load()
                ? runStartFrame.load() + UInt64(std::max(0.0, now - runOrigin.load()) * rate.load())
                : 0;
        lastChangeFrame = running.load() ? from - runStartFrame.load() : 0;
        while (!volumeSteps.empty() && volumeSteps.back().fromFrame >= from)
            volumeSteps.pop_back();
        volumeSteps.push_back({from, std::move(factors)});
    }

    // A sine or a file sounds at the channel's volume; the ramp stays exact, to count frames by.
    void applyVolume(float* out, UInt32 frames, UInt64 firstFrame) {
        if (spec.signal.kind == FakeSignal::Kind::Ramp || !spec.hasVolume)
            return;
        const UInt32 channels = spec.inputChannels;
        std::lock_guard lock(volumeMutex);
        size_t step = 0;
        for (UInt32 f = 0; f < frames; ++f) {
            while (step + 1 < volumeSteps.size() &&
                   volumeSteps[step + 1].fromFrame <= firstFrame + f)
                ++step;
            for (UInt32 c = 0; c < channels; ++c)
                out[size_t(f) * channels + c] *= volumeSteps[step].factors[c];
        }
        volumeSteps.erase(volumeSteps.begin(), volumeSteps.begin() + std::ptrdiff_t(step));
    }

    void generate(float* out, UInt32 frames) {
        const UInt32 channels = spec.inputChannels;
        const UInt64 firstFrame = framesMade;
        const auto& signal = spec.signal;
        const Float64 currentRate = rate.load();
        const size_t fileFrames = file.size() / fileChannels;
        for (UInt32 f = 0; f < frames; ++f, ++framesMade) {
            float* frame = out + size_t(f) * channels;
            float value = 0.0f;
            switch (signal.kind) {
            case FakeSignal::Kind::Silence:
                break;
            case FakeSignal::Kind::Sine:
                value = float(signal.amplitude * std::sin(phase));
                phase = std::fmod(phase + 2.0 * std::numbers::pi * signal.frequency / currentRate,
                                  2.0 * std::numbers::pi);
                break;
            case FakeSignal::Kind::Ramp:
                value = float(framesMade % kRampModulus);
                break;
            case FakeSignal::Kind::File:
                if (fileFrames > 0) {
                    const float* source = file.data() + (framesMade % fileFrames) * fileChannels;
                    for (UInt32 c = 0; c < channels; ++c)
                        frame[c] = source[c % fileChannels];
                    continue;
                }
                break;
            }
            std::fill_n(frame, channels, value);
        }
        applyVolume(out, frames, firstFrame);
    }
};

class FakeBackend final : public HALBackend {
public:
    FakeBackend(HALCore& core, const FakeHardware& hardware)
        : mCore(core), mPacer(std::make_shared<Pacer>()) {
        mPacer->pacing = hardware.pacing;
        mPacer->clock = hardware.clock;
        for (const auto& device : hardware.devices)
            plug(device, false);
        chooseDefault(true, hardware.defaultInputUID);
        chooseDefault(false, hardware.defaultOutputUID);
    }

    ~FakeBackend() override {
        std::vector<std::shared_ptr<FakeDeviceState>> devices;
        {
            std::lock_guard lock(mMutex);
            for (auto& [id, device] : mDevices)
                devices.push_back(device);
        }
        for (auto& device : devices)
            stopThread(*device);
    }

    std::string name() const override { return "fake"; }

    OSStatus setNominalRate(AudioDeviceID id, Float64 rate) override {
        auto device = find(id);
        if (!device)
            return kAudioHardwareBadDeviceError;
        device->rate = rate;
        return noErr;
    }
    OSStatus setVolume(AudioDeviceID id, bool isInput, UInt32 channel, Float32 decibels) override {
        auto device = find(id);
        if (!device)
            return kAudioHardwareBadDeviceError;
        if (isInput)
            device->setInputVolume(channel, decibels, mPacer->now());
        return noErr;
    }
    OSStatus setDataSource(AudioDeviceID, bool, UInt32) override { return noErr; }
    OSStatus setDefaultDevice(bool, AudioDeviceID) override { return noErr; }

    OSStatus startIO(AudioDeviceID id, UInt32) override {
        auto device = find(id);
        if (!device)
            return kAudioHardwareBadDeviceError;
        retireThread(*device);
        device->stop = std::make_shared<std::atomic<bool>>(false);
        // The clock is read here, so that time that passes after the start counts.
        const double origin = mPacer->now();
        device->runOrigin = origin;
        device->runStartFrame = device->framesMade;
        device->running = true;
        // The run waits for its handle to be stored: a procedure that stops its own device
        // reads it from the run's thread.
        std::lock_guard handOver(device->threadLock);
        device->thread = std::thread([device, origin, stop = device->stop, pacer = mPacer,
                                      &core = mCore] {
            { std::lock_guard stored(device->threadLock); }
            run(core, *pacer, device, origin, *stop);
        });
        return noErr;
    }

    void stopIO(AudioDeviceID id) override {
        if (auto device = find(id))
            stopThread(*device);
    }

    AudioDeviceID plug(const FakeDevice& spec, bool announceDefaults) {
        auto device = std::make_shared<FakeDeviceState>();
        device->spec = spec;
        device->rate = spec.nominalRate;
        device->setInputVolume(0, spec.volumeDecibels, 0.0);
        if (spec.signal.kind == FakeSignal::Kind::File)
            device->file = loadFile(spec.signal.path, &device->fileChannels);
        {
            std::lock_guard lock(mMutex);
            if (mByUID.count(spec.uid))
                return kAudioDeviceUnknown;
            mByUID[spec.uid] = kAudioDeviceUnknown;
        }
        device->id = mCore.addDevice(infoOf(spec));
        {
            std::lock_guard lock(mMutex);
            mByUID[spec.uid] = device->id;
            mDevices[device->id] = device;
        }
        if (announceDefaults) {
            if (spec.inputChannels > 0 && mCore.defaultDevice(true) == kAudioDeviceUnknown)
                mCore.setDefaultDevice(true, device->id);
            if (spec.outputChannels > 0 && mCore.defaultDevice(false) == kAudioDeviceUnknown)
                mCore.setDefaultDevice(false, device->id);
        }
        return device->id;
    }

    bool unplug(const std::string& uid) {
        std::shared_ptr<FakeDeviceState> device;
        {
            std::lock_guard lock(mMutex);
            auto found = mByUID.find(uid);
            if (found == mByUID.end())
                return false;
            device = mDevices[found->second];
            mDevices.erase(found->second);
            mByUID.erase(found);
        }
        stopThread(*device);
        mCore.removeDevice(device->id);
        for (bool isInput : {true, false})
            if (mCore.defaultDevice(isInput) == device->id)
                chooseDefault(isInput, "");
        return true;
    }

    bool changeRate(const std::string& uid, Float64 rate) {
        auto device = findUID(uid);
        if (!device || !rateInRanges(device->spec.rates, rate))
            return false;
        auto current = mCore.device(device->id);
        if (!current)
            return false;
        device->rate = rate;
        auto info = current->info;
        info.nominalRate = rate;
        mCore.updateDevice(device->id, info);
        return true;
    }

    bool makeDefault(bool isInput, const std::string& uid) {
        auto device = findUID(uid);
        if (!device || (isInput ? device->spec.inputChannels : device->spec.outputChannels) == 0)
            return false;
        mCore.setDefaultDevice(isInput, device->id);
        return true;
    }

    void clockAdvanced() { mPacer->notify(); }

    std::optional<UInt64> framesBeforeVolumeChange(const std::string& uid) {
        auto device = findUID(uid);
        if (!device)
            return std::nullopt;
        return device->lastChangeFrame.load();
    }

private:
    static void run(HALCore& core, Pacer& pacer, std::shared_ptr<FakeDeviceState> device,
                    double origin, const std::atomic<bool>& stop) {
        const UInt32 inChannels = device->spec.inputChannels;
        const UInt32 outChannels = device->spec.outputChannels;
        std::vector<float> input, output;
        Float64 originRate = device->rate.load();
        UInt64 framesSinceOrigin = 0;
        while (!stop.load()) {
            const UInt32 frames = core.ioBufferFrames(device->id);
            const Float64 rate = device->rate.load();
            if (rate != originRate) {
                originRate = rate;
                origin = pacer.now();
                framesSinceOrigin = 0;
                device->runOrigin = origin;
                device->runStartFrame = device->framesMade;
            }
            // A buffer is handed over once its last frame has been captured.
            if (pacer.pacing == FakeHardware::Pacing::Clock &&
                !pacer.waitUntil(origin + double(framesSinceOrigin + frames) / rate, stop))
                break;
            input.resize(size_t(frames) * inChannels);
            output.resize(size_t(frames) * outChannels);
            if (inChannels > 0)
                device->generate(input.data(), frames);
            core.runCycle(device->id, inChannels ? input.data() : nullptr,
                          outChannels ? output.data() : nullptr, frames, device->sampleTime);
            if (outChannels > 0 && device->spec.onOutput)
                device->spec.onOutput(output.data(), frames, outChannels);
            device->sampleTime += frames;
            framesSinceOrigin += frames;
        }
    }

    void stopThread(FakeDeviceState& device) {
        if (!device.stop)
            return;
        device.stop->store(true);
        device.running = false;
        mPacer->notify();
        retireThread(device);
    }

    // Joins a finished run, or lets go of it when it is the calling thread (a procedure that
    // stopped its own device); that thread leaves its loop as soon as the procedure returns.
    static void retireThread(FakeDeviceState& device) {
        if (!device.thread.joinable())
            return;
        if (device.thread.get_id() == std::this_thread::get_id())
            device.thread.detach();
        else
            device.thread.join();
    }

    void chooseDefault(bool isInput, const std::string& uid) {
        AudioDeviceID chosen = kAudioDeviceUnknown;
        for (auto id : mCore.deviceList()) {
            auto device = find(id);
            if (!device)
                continue;
            const UInt32 channels =
                isInput ? device->spec.inputChannels : device->spec.outputChannels;
            if (channels > 0 && (uid.empty() || device->spec.uid == uid)) {
                chosen = id;
                break;
            }
        }
        mCore.setDefaultDevice(isInput, chosen);
    }

    std::shared_ptr<FakeDeviceState> find(AudioDeviceID id) {
        std::lock_guard lock(mMutex);
        auto found = mDevices.find(id);
        return found == mDevices.end() ? nullptr : found->second;
    }
    std::shared_ptr<FakeDeviceState> findUID(const std::string& uid) {
        std::lock_guard lock(mMutex);
        auto found = mByUID.find(uid);
        if (found == mByUID.end())
            return nullptr;
        auto device = mDevices.find(found->second);
        return device == mDevices.end() ? nullptr : device->second;
    }

    HALCore& mCore;
    std::shared_ptr<Pacer> mPacer;
    std::mutex mMutex;
    std::map<AudioDeviceID, std::shared_ptr<FakeDeviceState>> mDevices;
    std::map<std::string, AudioDeviceID> mByUID;
};

FakeBackend* currentFake() {
    return dynamic_cast<FakeBackend*>(HALCore::shared().backend());
}

} // namespace

std::unique_ptr<HALBackend> MakeFakeHAL(HALCore& core, const FakeHardware& hardware) {
    return std::make_unique<FakeBackend>(core, hardware);
}

FakeHardware FallbackFakeHardware() {
    FakeHardware hardware;
    FakeDevice input;
    input.uid = "sonarel.fake.input";
    input.name = "Silent Input";
    input.inputChannels = 2;
    FakeDevice output;
    output.uid = "sonarel.fake.output";
    output.name = "Null Output";
    output.outputChannels = 2;
    hardware.devices = {input, output};
    return hardware;
}

void FakeHALInstall(const FakeHardware& hardware) {
    HALCore::shared().replaceBackend([&](HALCore& core) { return MakeFakeHAL(core, hardware); });
}

AudioDeviceID FakeHALPlug(const FakeDevice& device) {
    auto* fake = currentFake();
    return fake ? fake->plug(device, true) : kAudioDeviceUnknown;
}

bool FakeHALUnplug(const std::string& uid) {
    auto* fake = currentFake();
    return fake && fake->unplug(uid);
}

bool FakeHALChangeRate(const std::string& uid, Float64 rate) {
    auto* fake = currentFake();
    return fake && fake->changeRate(uid, rate);
}

std::optional<UInt64> FakeHALFramesBeforeVolumeChange(const std::string& uid) {
    auto* fake = currentFake();
    return fake ? fake->framesBeforeVolumeChange(uid) : std::nullopt;
}

bool FakeHALSetDefaultInput(const std::string& uid) {
    auto* fake = currentFake();
    return fake && fake->makeDefault(true, uid);
}

bool FakeHALSetDefaultOutput(const std::string& uid) {
    auto* fake = currentFake();
    return fake && fake->makeDefault(false, uid);
}

void FakeHALClockAdvanced() {
    if (auto* fake = currentFake())
        fake->clockAdvanced();
}

} // namespace CoreAudio
