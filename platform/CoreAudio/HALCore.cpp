#include "CoreAudio/HALCore.h"

#include "Foundation/WaitWord.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

namespace CoreAudio {

std::unique_ptr<HALBackend> ChooseBackend(HALCore& core); // HALFactory.cpp

namespace {

unsigned sidesOf(bool isInput) {
    return isInput ? kInputSide : kOutputSide;
}

UInt64 monotonicNanoseconds() {
    return UInt64(std::chrono::duration_cast<std::chrono::nanoseconds>(
                      std::chrono::steady_clock::now().time_since_epoch())
                      .count());
}

} // namespace

HALCore& HALCore::shared() {
    static HALCore core;
    return core;
}

HALCore::HALCore() = default;

HALCore::~HALCore() {
    std::unique_ptr<HALBackend> old;
    {
        std::lock_guard lock(mMutex);
        old = std::move(mBackend);
    }
    old.reset();
}

void HALCore::ensureBackend() {
    if (mHaveBackend.load(std::memory_order_acquire))
        return;
    std::lock_guard swap(mBackendSwap);
    if (mHaveBackend.load(std::memory_order_acquire))
        return;
    auto made = ChooseBackend(*this);
    {
        std::lock_guard lock(mMutex);
        mBackend = std::move(made);
    }
    mHaveBackend.store(true, std::memory_order_release);
}

HALBackend* HALCore::backend() {
    ensureBackend();
    return currentBackend();
}

template <class F> OSStatus HALCore::withBackend(F&& call) {
    auto* current = currentBackend();
    return current ? call(*current) : kAudioHardwareNotRunningError;
}

HALBackend* HALCore::currentBackend() {
    std::lock_guard lock(mMutex);
    return mBackend.get();
}

std::string HALCore::backendName() {
    auto* current = backend();
    return current ? current->name() : std::string();
}

void HALCore::dropEverything() {
    {
        std::lock_guard lock(mMutex);
        mDevices.clear();
        mOrder.clear();
        mDefaultInput = mDefaultOutput = mDefaultSystemOutput = kAudioDeviceUnknown;
    }
    mIO.change([](std::vector<DeviceIOSlot>& slots) { slots.clear(); });
    std::lock_guard lock(mListenerMutex);
    mDeviceListeners.clear();
    mHardwareListeners.clear();
}

bool HALCore::replaceBackend(const std::function<std::unique_ptr<HALBackend>(HALCore&)>& make) {
    std::lock_guard swap(mBackendSwap);
    std::unique_ptr<HALBackend> old;
    {
        std::lock_guard lock(mMutex);
        old = std::move(mBackend);
    }
    old.reset(); // stops its threads; they report nothing more
    mNotifications.flush();
    dropEverything();
    auto made = make(*this);
    const bool ok = made != nullptr;
    {
        std::lock_guard lock(mMutex);
        mBackend = std::move(made);
    }
    mHaveBackend.store(ok, std::memory_order_release);
    return ok;
}

// ---- reports of the backend ----

// Room for the output of a second procedure of the largest buffer the API allows, so that a
// cycle of a device that keeps its channels never allocates.
constexpr UInt32 kLargestBufferFrames = 8192;

AudioDeviceID HALCore::addDevice(const HALDeviceInfo& info) {
    HALDevice device;
    device.info = info;
    {
        std::lock_guard lock(mMutex);
        device.id = mNextID++;
        if (info.input.channels > 0)
            device.inputStream = mNextID++;
        if (info.output.channels > 0)
            device.outputStream = mNextID++;
    }
    const AudioDeviceID id = device.id;
    auto io = std::make_shared<DeviceIO>();
    io->bufferFrames = info.bufferFrames;
    io->inputChannels = info.input.channels;
    io->outputChannels = info.output.channels;
    io->scratch.resize(size_t(std::max(kLargestBufferFrames, info.bufferFrames)) *
                       info.output.channels);
    // The I/O state is there before anyone can learn the device's id. Never under mMutex: the
    // swap waits for running cycles, whose procedures may ask the table.
    mIO.change([&](std::vector<DeviceIOSlot>& slots) { slots.push_back({id, io}); });
    {
        std::lock_guard lock(mMutex);
        mDevices[id] = device;
        mOrder.push_back(id);
    }
    notifyHardware(kAudioHardwarePropertyDevices);
    return id;
}

void HALCore::updateDevice(AudioDeviceID id, const HALDeviceInfo& info) {
    HALDevice before;
    {
        std::lock_guard lock(mMutex);
        auto found = mDevices.find(id);
        if (found == mDevices.end() || !found->second.alive)
            return;
        before = found->second;
        auto& device = found->second;
        device.info = info;
        if (info.input.channels > 0 && device.inputStream == kAudioStreamUnknown)
            device.inputStream = mNextID++;
        if (info.output.channels > 0 && device.outputStream == kAudioStreamUnknown)
            device.outputStream = mNextID++;
        if (auto io = deviceIO(id)) {
            io->bufferFrames = info.bufferFrames;
            io->inputChannels = info.input.channels;
            io->outputChannels = info.output.channels;
        }
    }
    announceChanges(before, info);
}

void HALCore::announceChanges(const HALDevice& before, const HALDeviceInfo& after) {
    const auto id = before.id;
    const auto& old = before.info;
    const unsigned both = kInputSide | kOutputSide;
    if (old.name != after.name)
        notifyDevice({id, 0, both, kAudioDevicePropertyDeviceNameCFString});
    if (old.nominalRate != after.nominalRate) {
        notifyDevice(
            {id, kAudioPropertyWildcardChannel, both, kAudioDevicePropertyNominalSampleRate});
        notifyDevice({id, 0, both, kAudioDevicePropertyStreamFormat});
    }
    if (old.bufferFrames != after.bufferFrames)
        notifyDevice({id, 0, both, kAudioDevicePropertyBufferFrameSize});
    for (bool isInput : {true, false}) {
        const auto& was = isInput ? old.input : old.output;
        const auto& now = isInput ? after.input : after.output;
        const unsigned side = sidesOf(isInput);
        if (was.channels != now.channels) {
            notifyDevice({id, 0, side, kAudioDevicePropertyStreams});
            notifyDevice({id, 0, side, kAudioDevicePropertyStreamFormat});
        }
        if (was.sources != now.sources)
            notifyDevice({id, 0, side, kAudioDevicePropertyDataSources});
        if (was.source != now.source)
            notifyDevice({id, 0, side, kAudioDevicePropertyDataSource});
        for (UInt32 channel = 0; channel < now.volume.size(); ++channel) {
            if (channel >= was.volume.size() || was.volume[channel] != now.volume[channel]) {
                notifyDevice({id, channel, side, kAudioDevicePropertyVolumeDecibels});
                notifyDevice({id, channel, side, kAudioDevicePropertyVolumeScalar});
            }
        }
    }
}

void HALCore::removeDevice(AudioDeviceID id) {
    {
        std::lock_guard lock(mMutex);
        auto found = mDevices.find(id);
        if (found == mDevices.end() || !found->second.alive)
            return;
        found->second.alive = false;
        mOrder.erase(std::remove(mOrder.begin(), mOrder.end(), id), mOrder.end());
    }
    mIO.change([&](std::vector<DeviceIOSlot>& slots) {
        slots.erase(std::remove_if(slots.begin(), slots.end(),
                                   [&](const DeviceIOSlot& slot) { return slot.id == id; }),
                    slots.end());
    });
    notifyDevice({id, kAudioPropertyWildcardChannel, kInputSide | kOutputSide,
                  kAudioDevicePropertyDeviceIsAlive});
    notifyHardware(kAudioHardwarePropertyDevices);
}

void HALCore::setDefaultDevice(bool isInput, AudioDeviceID id) {
    {
        std::lock_guard lock(mMutex);
        auto& current = isInput ? mDefaultInput : mDefaultOutput;
        if (current == id)
            return;
        current = id;
    }
    if (isInput) {
        notifyHardware(kAudioHardwarePropertyDefaultInputDevice);
    } else {
        notifyHardware(kAudioHardwarePropertyDefaultOutputDevice);
        notifyHardware(kAudioHardwarePropertyDefaultSystemOutputDevice);
    }
}

void HALCore::setDefaultSystemOutput(AudioDeviceID id) {
    {
        std::lock_guard lock(mMutex);
        if (mDefaultSystemOutput == id)
            return;
        mDefaultSystemOutput = id;
    }
    notifyHardware(kAudioHardwarePropertyDefaultSystemOutputDevice);
}

// ---- reads ----

std::optional<HALDevice> HALCore::device(AudioDeviceID id) {
    std::lock_guard lock(mMutex);
    auto found = mDevices.find(id);
    if (found == mDevices.end())
        return std::nullopt;
    HALDevice copy = found->second;
    auto io = deviceIO(id);
    copy.running = io && io->running.load();
    return copy;
}

UInt32 HALCore::ioBufferFrames(AudioDeviceID id) {
    Foundation::SwappedList<DeviceIOSlot>::Reader reader(mIO);
    for (const auto& slot : reader.items())
        if (slot.id == id)
            return slot.io->bufferFrames.load();
    return 512;
}

std::optional<HALDevice> HALCore::deviceOfStream(AudioStreamID stream, bool* isInput) {
    std::lock_guard lock(mMutex);
    for (auto& [id, device] : mDevices) {
        if (!device.alive)
            continue;
        if (stream != kAudioStreamUnknown &&
            (stream == device.inputStream || stream == device.outputStream)) {
            *isInput = stream == device.inputStream;
            return device;
        }
    }
    return std::nullopt;
}

std::optional<HALDevice> HALCore::deviceWithUID(const std::string& uid) {
    std::lock_guard lock(mMutex);
    for (auto id : mOrder) {
        auto& device = mDevices[id];
        if (device.info.uid == uid)
            return device;
    }
    return std::nullopt;
}

std::vector<AudioDeviceID> HALCore::deviceList() {
    std::lock_guard lock(mMutex);
    return mOrder;
}

AudioDeviceID HALCore::defaultDevice(bool isInput) {
    std::lock_guard lock(mMutex);
    return isInput ? mDefaultInput : mDefaultOutput;
}

AudioDeviceID HALCore::defaultSystemOutput() {
    std::lock_guard lock(mMutex);
    return mDefaultSystemOutput != kAudioDeviceUnknown ? mDefaultSystemOutput : mDefaultOutput;
}

// ---- changes through the API ----

OSStatus HALCore::changeRate(AudioDeviceID id, Float64 rate) {
    auto current = device(id);
    if (!current || !current->alive)
        return kAudioHardwareBadDeviceError;
    if (!current->info.rateSettable || !std::isfinite(rate))
        return kAudioHardwareIllegalOperationError;
    const auto& rates = current->info.rates;
    const bool inRange = std::any_of(rates.begin(), rates.end(), [&](const AudioValueRange& r) {
        return rate >= r.mMinimum && rate <= r.mMaximum;
    });
    if (!inRange)
        return kAudioDeviceUnsupportedFormatError;
    if (current->info.nominalRate == rate)
        return noErr;
    if (auto status = withBackend([&](HALBackend& b) { return b.setNominalRate(id, rate); });
        status != noErr)
        return status;
    auto info = current->info;
    info.nominalRate = rate;
    updateDevice(id, info);
    return noErr;
}

OSStatus HALCore::changeVolume(AudioDeviceID id, bool isInput, UInt32 channel, Float32 decibels) {
    auto current = device(id);
    if (!current || !current->alive)
        return kAudioHardwareBadDeviceError;
    const auto& side = current->side(isInput);
    if (!side.hasVolume || channel >= side.volume.size())
        return kAudioHardwareUnknownPropertyError;
    if (!std::isfinite(decibels))
        return kAudioHardwareIllegalOperationError;
    decibels =
        std::clamp(decibels, Float32(side.decibels.mMinimum), Float32(side.decibels.mMaximum));
    if (auto status =
            withBackend([&](HALBackend& b) { return b.setVolume(id, isInput, channel, decibels); });
        status != noErr)
        return status;
    auto info = current->info;
    auto& volume = isInput ? info.input.volume : info.output.volume;
    if (channel == 0)
        std::fill(volume.begin(), volume.end(), decibels);
    else
        volume[channel] = decibels;
    updateDevice(id, info);
    return noErr;
}

OSStatus HALCore::changeDataSource(AudioDeviceID id, bool isInput, UInt32 source) {
    auto current = device(id);
    if (!current || !current->alive)
        return kAudioHardwareBadDeviceError;
    const auto& sources = current->side(isInput).sources;
    if (sources.empty())
        return kAudioHardwareUnknownPropertyError;
    if (std::none_of(sources.begin(), sources.end(),
                     [&](const HALDataSource& s) { return s.id == source; }))
        return kAudioHardwareIllegalOperationError;
    if (auto status =
            withBackend([&](HALBackend& b) { return b.setDataSource(id, isInput, source); });
        status != noErr)
        return status;
    auto info = current->info;
    (isInput ? info.input : info.output).source = source;
    updateDevice(id, info);
    return noErr;
}

OSStatus HALCore::changeBufferFrames(AudioDeviceID id, UInt32 frames) {
    auto current = device(id);
    if (!current || !current->alive)
        return kAudioHardwareBadDeviceError;
    if (frames < 16 || frames > 8192)
        return kAudioHardwareIllegalOperationError;
    auto info = current->info;
    info.bufferFrames = frames;
    updateDevice(id, info);
    return noErr;
}

OSStatus HALCore::changeDefault(bool isInput, AudioDeviceID id) {
    auto current = device(id);
    if (!current || !current->alive)
        return kAudioHardwareBadDeviceError;
    if (current->side(isInput).channels == 0)
        return kAudioHardwareIllegalOperationError;
    if (auto status = withBackend([&](HALBackend& b) { return b.setDefaultDevice(isInput, id); });
        status != noErr)
        return status;
    setDefaultDevice(isInput, id);
    return noErr;
}

// ---- listeners ----

OSStatus HALCore::addHardwareListener(AudioHardwarePropertyID property,
                                      AudioHardwarePropertyListenerProc proc, void* client) {
    if (!proc)
        return kAudioHardwareIllegalOperationError;
    std::lock_guard lock(mListenerMutex);
    mHardwareListeners.push_back({mNextToken++, property, proc, client});
    return noErr;
}

OSStatus HALCore::removeHardwareListener(AudioHardwarePropertyID property,
                                         AudioHardwarePropertyListenerProc proc) {
    std::unique_lock lock(mListenerMutex);
    auto found = std::find_if(
        mHardwareListeners.begin(), mHardwareListeners.end(),
        [&](const HardwareListener& l) { return l.property == property && l.proc == proc; });
    if (found == mHardwareListeners.end())
        return kAudioHardwareIllegalOperationError;
    const auto token = found->token;
    mHardwareListeners.erase(found);
    awaitDelivery(lock, token);
    return noErr;
}

OSStatus HALCore::addDeviceListener(AudioDeviceID id, UInt32 channel, bool isInput,
                                    AudioDevicePropertyID property,
                                    AudioDevicePropertyListenerProc proc, void* client) {
    if (!proc)
        return kAudioHardwareIllegalOperationError;
    auto current = device(id);
    if (!current || !current->alive)
        return kAudioHardwareBadDeviceError;
    std::lock_guard lock(mListenerMutex);
    mDeviceListeners.push_back({mNextToken++, id, channel, isInput, property, proc, client});
    return noErr;
}

OSStatus HALCore::removeDeviceListener(AudioDeviceID id, UInt32 channel, bool isInput,
                                       AudioDevicePropertyID property,
                                       AudioDevicePropertyListenerProc proc,
                                       std::optional<void*> client) {
    std::unique_lock lock(mListenerMutex);
    auto found = std::find_if(
        mDeviceListeners.begin(), mDeviceListeners.end(), [&](const DeviceListener& l) {
            return l.device == id && l.channel == channel && l.isInput == isInput &&
                   l.property == property && l.proc == proc && (!client || l.client == *client);
        });
    if (found == mDeviceListeners.end())
        return kAudioHardwareIllegalOperationError;
    const auto token = found->token;
    mDeviceListeners.erase(found);
    awaitDelivery(lock, token);
    return noErr;
}

// A change is delivered to the listeners registered before it happened, and to none added later.
unsigned long long HALCore::nextToken() {
    std::lock_guard lock(mListenerMutex);
    return mNextToken;
}

void HALCore::notifyHardware(AudioHardwarePropertyID property) {
    const auto before = nextToken();
    mNotifications.post([this, property, before] { deliverHardware(property, before); });
}

void HALCore::notifyDevice(const HALDeviceEvent& event) {
    const auto before = nextToken();
    mNotifications.post([this, event, before] { deliverDevice(event, before); });
}

// Listeners are looked up again by token just before each call, so one that was removed by an
// earlier listener of the same change is not called, and none is called with a lock held.
void HALCore::deliverHardware(AudioHardwarePropertyID property, unsigned long long before) {
    std::vector<unsigned long long> tokens;
    {
        std::lock_guard lock(mListenerMutex);
        for (const auto& l : mHardwareListeners)
            if (l.token < before &&
                (l.property == property || l.property == kAudioPropertyWildcardPropertyID))
                tokens.push_back(l.token);
    }
    for (auto token : tokens) {
        HardwareListener listener;
        {
            std::lock_guard lock(mListenerMutex);
            auto found = std::find_if(mHardwareListeners.begin(), mHardwareListeners.end(),
                                      [&](const HardwareListener& l) { return l.token == token; });
            if (found == mHardwareListeners.end())
                continue;
            listener = *found;
            mDelivering = token;
        }
        listener.proc(property, listener.client);
        finishDelivery();
    }
}

void HALCore::deliverDevice(const HALDeviceEvent& event, unsigned long long before) {
    auto matches = [&](const DeviceListener& l) {
        return l.token < before && l.device == event.device &&
               (l.property == event.property || l.property == kAudioPropertyWildcardPropertyID) &&
               (l.channel == kAudioPropertyWildcardChannel ||
                event.channel == kAudioPropertyWildcardChannel || l.channel == event.channel) &&
               (sidesOf(l.isInput) & event.sides) != 0;
    };
    std::vector<unsigned long long> tokens;
    {
        std::lock_guard lock(mListenerMutex);
        for (const auto& l : mDeviceListeners)
            if (matches(l))
                tokens.push_back(l.token);
    }
    for (auto token : tokens) {
        DeviceListener listener;
        {
            std::lock_guard lock(mListenerMutex);
            auto found = std::find_if(mDeviceListeners.begin(), mDeviceListeners.end(),
                                      [&](const DeviceListener& l) { return l.token == token; });
            if (found == mDeviceListeners.end())
                continue;
            listener = *found;
            mDelivering = token;
        }
        const UInt32 channel = event.channel == kAudioPropertyWildcardChannel ? 0 : event.channel;
        listener.proc(event.device, channel, listener.isInput, event.property, listener.client);
        finishDelivery();
    }
}

void HALCore::finishDelivery() {
    std::lock_guard lock(mListenerMutex);
    mDelivering = 0;
    mDelivered.notify_all();
}

// A listener removed from another thread while it runs is waited for, so that its client data
// may go away once the removal returns.
void HALCore::awaitDelivery(std::unique_lock<std::mutex>& lock, unsigned long long token) {
    if (mNotifications.isCurrent())
        return;
    mDelivered.wait(lock, [&] { return mDelivering != token; });
}

// ---- I/O procedures ----


namespace {

// The device whose cycle this thread is running, if any: a procedure that stops or removes a
// procedure of its own device does not wait for the cycle it is part of.
thread_local const void* tCycleIO = nullptr;

} // namespace

std::shared_ptr<HALCore::DeviceIO> HALCore::deviceIO(AudioDeviceID id) {
    Foundation::SwappedList<DeviceIOSlot>::Reader reader(mIO);
    for (const auto& slot : reader.items())
        if (slot.id == id)
            return slot.io;
    return nullptr;
}

HALCore::IOProcSlot* HALCore::findProc(DeviceIO& io, AudioDeviceIOProc proc) {
    for (auto& slot : io.procs)
        if (slot.used && slot.proc.load() == proc)
            return &slot;
    return nullptr;
}

size_t HALCore::startedCount(const DeviceIO& io) {
    return size_t(std::count_if(io.procs.begin(), io.procs.end(),
                                [](const IOProcSlot& s) { return s.used && s.started.load(); }));
}

// Returns once the cycle running now, if any, has ended: a procedure seen stopped here is not
// called again. Never with DeviceIO::lock held, which a procedure stopping itself takes.
void HALCore::awaitCycle(DeviceIO& io) {
    if (tCycleIO == &io)
        return;
    io.waiters.fetch_add(1);
    const UInt32 seen = io.cycleCount.load();
    if (seen & 1u)
        while (io.cycleCount.load() == seen)
            Foundation::waitWordUntil(io.cycleCount, seen,
                                      std::chrono::steady_clock::now() +
                                          std::chrono::milliseconds(100));
    io.waiters.fetch_sub(1);
}

void HALCore::stopDevice(AudioDeviceID id) {
    withBackend([&](HALBackend& b) {
        b.stopIO(id);
        return noErr;
    });
    announceRunning(id);
}

void HALCore::announceRunning(AudioDeviceID id) {
    notifyDevice({id, 0, kInputSide | kOutputSide, kAudioDevicePropertyDeviceIsRunning});
}

OSStatus HALCore::addIOProc(AudioDeviceID id, AudioDeviceIOProc proc, void* client) {
    auto io = deviceIO(id);
    if (!io)
        return kAudioHardwareBadDeviceError;
    if (!proc)
        return kAudioHardwareIllegalOperationError;
    bool restart = false;
    {
        std::lock_guard lock(io->lock);
        if (auto* existing = findProc(*io, proc)) {
            if (existing->client.load() == client)
                return noErr;
            // A running procedure takes its new client between two cycles.
            restart = existing->started.exchange(false);
            if (!restart) {
                existing->client = client;
                return noErr;
            }
        } else {
            auto free = std::find_if(io->procs.begin(), io->procs.end(),
                                     [](const IOProcSlot& s) { return !s.used; });
            if (free == io->procs.end())
                return kAudioHardwareIllegalOperationError;
            free->proc = proc;
            free->client = client;
            free->inputOn = true;
            free->outputOn = true;
            free->used = true;
            return noErr;
        }
    }
    awaitCycle(*io);
    std::lock_guard lock(io->lock);
    if (auto* existing = findProc(*io, proc)) {
        existing->client = client;
        existing->started = true;
    }
    return noErr;
}

OSStatus HALCore::removeIOProc(AudioDeviceID id, AudioDeviceIOProc proc) {
    if (const OSStatus status = stopIOProc(id, proc); status != noErr)
        return status;
    auto io = deviceIO(id);
    if (!io)
        return kAudioHardwareBadDeviceError;
    std::lock_guard lock(io->lock);
    if (auto* slot = findProc(*io, proc); slot && !slot->started.load())
        slot->used = false;
    return noErr;
}

OSStatus HALCore::startIOProc(AudioDeviceID id, AudioDeviceIOProc proc) {
    auto io = deviceIO(id);
    if (!io)
        return kAudioHardwareBadDeviceError;
    bool first = false;
    for (bool waited = false;; waited = true) {
        {
            std::lock_guard lock(io->lock);
            auto* slot = findProc(*io, proc);
            if (!slot)
                return kAudioHardwareIllegalOperationError;
            if (slot->started.load())
                return noErr;
            first = startedCount(*io) == 0;
            if (!first || waited) {
                slot->started = true;
                io->running = true;
                break;
            }
        }
        // A cycle may still be running out after its procedure stopped the device: the device
        // starts again once that cycle, and the stop it made, have ended.
        awaitCycle(*io);
    }
    if (!first)
        return noErr;
    const auto status =
        withBackend([&](HALBackend& b) { return b.startIO(id, io->bufferFrames.load()); });
    if (status != noErr) {
        std::lock_guard lock(io->lock);
        if (auto* slot = findProc(*io, proc))
            slot->started = false;
        io->running = startedCount(*io) > 0;
        return status;
    }
    announceRunning(id);
    return noErr;
}

OSStatus HALCore::stopIOProc(AudioDeviceID id, AudioDeviceIOProc proc) {
    auto io = deviceIO(id);
    if (!io)
        return kAudioHardwareBadDeviceError;
    bool last = false;
    {
        std::lock_guard lock(io->lock);
        auto* slot = findProc(*io, proc);
        if (!slot)
            return kAudioHardwareIllegalOperationError;
        if (!slot->started.load())
            return noErr;
        last = startedCount(*io) == 1;
    }
    // The last procedure still gets what was captured up to this moment.
    if (last)
        withBackend([&](HALBackend& b) {
            b.flushIO(id);
            return noErr;
        });
    {
        std::lock_guard lock(io->lock);
        auto* slot = findProc(*io, proc);
        if (!slot || !slot->started.load())
            return noErr;
        slot->started = false;
        last = startedCount(*io) == 0;
        if (last)
            io->running = false;
    }
    awaitCycle(*io);
    if (last)
        stopDevice(id);
    return noErr;
}

OSStatus HALCore::streamUsage(AudioDeviceID id, bool isInput, AudioDeviceIOProc proc,
                              std::vector<UInt32>* on) {
    auto io = deviceIO(id);
    if (!io)
        return kAudioHardwareBadDeviceError;
    const UInt32 channels = isInput ? io->inputChannels.load() : io->outputChannels.load();
    std::lock_guard lock(io->lock);
    auto* slot = findProc(*io, proc);
    if (!slot)
        return kAudioHardwareIllegalOperationError;
    on->clear();
    if (channels > 0)
        on->push_back((isInput ? slot->inputOn.load() : slot->outputOn.load()) ? 1 : 0);
    return noErr;
}

OSStatus HALCore::setStreamUsage(AudioDeviceID id, bool isInput, AudioDeviceIOProc proc,
                                 const std::vector<UInt32>& on) {
    auto io = deviceIO(id);
    if (!io)
        return kAudioHardwareBadDeviceError;
    const UInt32 channels = isInput ? io->inputChannels.load() : io->outputChannels.load();
    if (on.size() != (channels > 0 ? 1u : 0u))
        return kAudioHardwareBadPropertySizeError;
    std::lock_guard lock(io->lock);
    auto* slot = findProc(*io, proc);
    if (!slot)
        return kAudioHardwareIllegalOperationError;
    if (!on.empty())
        (isInput ? slot->inputOn : slot->outputOn) = on[0] != 0;
    return noErr;
}

// The device's I/O state is found through the swapped table and held by a reference for the
// cycle; a device removed meanwhile is freed here, once, when the cycle drops it.
void HALCore::runCycle(AudioDeviceID id, const float* input, float* output, UInt32 frames,
                       Float64 sampleTime) {
    const auto io = deviceIO(id);
    const UInt32 outChannels = io ? io->outputChannels.load() : 0;
    if (output && outChannels > 0)
        std::memset(output, 0, size_t(frames) * outChannels * sizeof(float));
    if (!io)
        return;

    AudioTimeStamp now{};
    now.mSampleTime = sampleTime;
    now.mHostTime = monotonicNanoseconds();
    now.mRateScalar = 1.0;
    now.mFlags = kAudioTimeStampSampleTimeValid | kAudioTimeStampHostTimeValid |
                 kAudioTimeStampRateScalarValid;

    io->cycleCount.fetch_add(1); // odd: a cycle runs
    tCycleIO = io.get();
    runProcs(*io, id, input, output, frames, now);
    tCycleIO = nullptr;
    io->cycleCount.fetch_add(1);
    if (io->waiters.load() > 0)
        Foundation::wakeWord(io->cycleCount);
}

void HALCore::runProcs(DeviceIO& io, AudioDeviceID id, const float* input, float* output,
                       UInt32 frames, const AudioTimeStamp& now) {
    const UInt32 inChannels = io.inputChannels.load();
    const UInt32 outChannels = io.outputChannels.load();
    const size_t outSamples = size_t(frames) * outChannels;
    if (io.scratch.size() < outSamples) // only a device that grew past what it was made with
        io.scratch.resize(outSamples);
    bool wroteOutput = false;
    for (auto& slot : io.procs) {
        // A procedure may have stopped or removed itself or another one during this cycle.
        if (!slot.started.load())
            continue;
        const AudioDeviceIOProc proc = slot.proc.load();
        void* const client = slot.client.load();
        const bool inputOn = slot.inputOn.load(std::memory_order_relaxed);
        const bool outputOn = slot.outputOn.load(std::memory_order_relaxed);

        AudioBufferList inList{};
        inList.mNumberBuffers = (input && inChannels > 0) ? 1 : 0;
        inList.mBuffers[0].mNumberChannels = inChannels;
        inList.mBuffers[0].mDataByteSize = UInt32(size_t(frames) * inChannels * sizeof(float));
        inList.mBuffers[0].mData = inputOn ? const_cast<float*>(input) : nullptr;

        float* target = wroteOutput ? io.scratch.data() : output;
        if (target && wroteOutput)
            std::fill_n(target, outSamples, 0.0f);
        AudioBufferList outList{};
        outList.mNumberBuffers = (output && outChannels > 0) ? 1 : 0;
        outList.mBuffers[0].mNumberChannels = outChannels;
        outList.mBuffers[0].mDataByteSize = UInt32(outSamples * sizeof(float));
        outList.mBuffers[0].mData = outputOn ? target : nullptr;

        proc(id, &now, &inList, &now, &outList, &now, client);

        if (output && outChannels > 0 && outputOn) {
            if (wroteOutput)
                for (size_t s = 0; s < outSamples; ++s)
                    output[s] += io.scratch[s];
            wroteOutput = true;
        }
    }
}

} // namespace CoreAudio
