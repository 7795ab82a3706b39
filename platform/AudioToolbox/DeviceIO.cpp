#include "AudioToolbox/DeviceIO.h"

#include "AudioToolbox/StreamCodec.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace AudioToolboxDetail {
namespace {

// The clients of one device. Its lock is held while they run on the device's I/O thread, so
// devices do not wait for each other.
struct DeviceClients {
    std::mutex lock;
    std::vector<DeviceIOClient*> clients;
    std::vector<std::byte> mix; // one output client's samples before they are added in
};

std::mutex& ControlLock() {
    static std::mutex lock;
    return lock;
}
// Guards the map of devices only; never held around a client or a HAL call.
std::mutex& RegistryLock() {
    static std::mutex lock;
    return lock;
}
std::map<AudioDeviceID, std::shared_ptr<DeviceClients>>& Devices() {
    static std::map<AudioDeviceID, std::shared_ptr<DeviceClients>> devices;
    return devices;
}

std::shared_ptr<DeviceClients> Find(AudioDeviceID device) {
    std::lock_guard<std::mutex> guard(RegistryLock());
    const auto found = Devices().find(device);
    return found == Devices().end() ? nullptr : found->second;
}

// Adds one client's float output into the device's buffer.
void AddInto(AudioBuffer& target, const std::byte* samples, UInt32 bytes) {
    float* out = static_cast<float*>(target.mData);
    const float* in = reinterpret_cast<const float*>(samples);
    for (UInt32 i = 0; i < std::min(bytes, target.mDataByteSize) / 4; ++i)
        out[i] += in[i];
}

OSStatus DispatchIO(AudioDeviceID device, const AudioTimeStamp*, const AudioBufferList* input,
                    const AudioTimeStamp* inputTime, AudioBufferList* output,
                    const AudioTimeStamp* outputTime, void*) {
    const std::shared_ptr<DeviceClients> found = Find(device);
    if (!found)
        return noErr;
    DeviceClients& entry = *found;
    std::lock_guard<std::mutex> guard(entry.lock);
    const bool hasOutput = output && output->mNumberBuffers > 0 && output->mBuffers[0].mData;
    if (!hasOutput || entry.clients.size() == 1) {
        for (DeviceIOClient* client : entry.clients)
            client->deviceIO(input, inputTime, output, outputTime);
        return noErr;
    }
    // Several clients play on the device: each renders on its own, then is added in.
    AudioBuffer& target = output->mBuffers[0];
    const UInt32 bytes = target.mDataByteSize;
    if (entry.mix.size() < bytes)
        return noErr; // sized on attach; a larger cycle is skipped rather than allocated here
    for (DeviceIOClient* client : entry.clients) {
        std::memset(entry.mix.data(), 0, bytes);
        AudioBufferList own{1, {{target.mNumberChannels, bytes, entry.mix.data()}}};
        client->deviceIO(input, inputTime, &own, outputTime);
        AddInto(target, entry.mix.data(), bytes);
    }
    return noErr;
}

} // namespace

OSStatus DeviceIOAttach(AudioDeviceID device, DeviceIOClient* client) {
    std::lock_guard<std::mutex> control(ControlLock());
    std::shared_ptr<DeviceClients> entry = Find(device);
    const bool first = !entry;
    if (first) {
        entry = std::make_shared<DeviceClients>();
        entry->mix.resize(std::size_t(1) << 18);
        std::lock_guard<std::mutex> guard(RegistryLock());
        Devices()[device] = entry;
    }
    {
        std::lock_guard<std::mutex> guard(entry->lock);
        if (std::find(entry->clients.begin(), entry->clients.end(), client) != entry->clients.end())
            return noErr;
        entry->clients.push_back(client);
    }
    if (!first)
        return noErr;
    OSStatus status = AudioDeviceAddIOProc(device, DispatchIO, nullptr);
    if (status == noErr) {
        status = AudioDeviceStart(device, DispatchIO);
        if (status != noErr)
            AudioDeviceRemoveIOProc(device, DispatchIO);
    }
    if (status != noErr) {
        std::lock_guard<std::mutex> guard(RegistryLock());
        Devices().erase(device);
    }
    return status;
}

OSStatus DeviceIODetach(AudioDeviceID device, DeviceIOClient* client) {
    std::lock_guard<std::mutex> control(ControlLock());
    const std::shared_ptr<DeviceClients> entry = Find(device);
    if (!entry)
        return noErr;
    bool last = false;
    {
        // Waits for a cycle in progress to end: afterwards the client is never called again.
        std::lock_guard<std::mutex> guard(entry->lock);
        const auto at = std::find(entry->clients.begin(), entry->clients.end(), client);
        if (at == entry->clients.end())
            return noErr;
        entry->clients.erase(at);
        last = entry->clients.empty();
    }
    if (last) {
        std::lock_guard<std::mutex> guard(RegistryLock());
        Devices().erase(device);
    }
    if (!last)
        return noErr;
    OSStatus status = AudioDeviceStop(device, DispatchIO);
    const OSStatus removed = AudioDeviceRemoveIOProc(device, DispatchIO);
    return status != noErr ? status : removed;
}

} // namespace AudioToolboxDetail
