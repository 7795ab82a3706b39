#include "SRInputVolumes.h"

#include "AudioInputTool/AudioInputUtils.h"

#include <cmath>
#include <cstddef>

namespace {

// Closer than this, two volumes are the same: the sound server stores them in its own steps.
constexpr Float32 kSameDecibels = 0.05f;

// The input volume of the master and of every channel, in decibels; empty when the device has
// no readable volume.
std::vector<Float32> volumesOf(AudioDeviceID device) {
    std::vector<Float32> volumes;
    UInt32 channels = 0;
    if (AI_GetNumChannels(device, &channels) != noErr)
        return volumes;
    for (UInt32 channel = 0; channel <= channels; ++channel) {
        Float32 decibels = 0.0f;
        UInt32 size = sizeof decibels;
        if (AudioDeviceGetProperty(device, channel, true, kAudioDevicePropertyVolumeDecibels, &size,
                                   &decibels) != noErr)
            return {};
        volumes.push_back(decibels);
    }
    return volumes;
}

bool sameVolumes(const std::vector<Float32>& a, const std::vector<Float32>& b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!(std::fabs(a[i] - b[i]) <= kSameDecibels))
            return false;
    return true;
}

void setVolume(AudioDeviceID device, UInt32 channel, Float32 decibels) {
    AudioDeviceSetProperty(device, nullptr, channel, true, kAudioDevicePropertyVolumeDecibels,
                           sizeof decibels, &decibels);
}

} // namespace

SRInputVolumes& SRInputVolumes::shared() {
    static SRInputVolumes volumes;
    return volumes;
}

void SRInputVolumes::setKeeper(SRInputVolumeKeeper* keeper) {
    std::lock_guard lock(mMutex);
    mKeeper = keeper;
}

OSStatus SRInputVolumes::setGain(AudioDeviceID device, Float32 gain, const void* user) {
    std::lock_guard lock(mMutex);
    auto found = mHeld.find(device);
    if (found == mHeld.end()) {
        std::vector<Float32> before = volumesOf(device);
        if (before.empty())
            return AI_SetGain(device, gain); // nothing that could be given back
        found = mHeld.emplace(device, Held{std::move(before), {}, {}}).first;
    }
    Held& held = found->second;
    held.users.insert(user);
    const OSStatus status = AI_SetGain(device, gain);
    std::vector<Float32> left = volumesOf(device);
    if (mKeeper && left != held.left)
        mKeeper->held(device, held.before, left);
    held.left = std::move(left);
    return status;
}

void SRInputVolumes::release(AudioDeviceID device, const void* user) {
    std::lock_guard lock(mMutex);
    auto found = mHeld.find(device);
    if (found == mHeld.end() || found->second.users.erase(user) == 0 ||
        !found->second.users.empty())
        return;
    giveBack(device, found->second.before, found->second.left);
    if (mKeeper)
        mKeeper->givenBack(device);
    mHeld.erase(found);
}

void SRInputVolumes::releaseAll() {
    std::lock_guard lock(mMutex);
    for (const auto& [device, held] : mHeld) {
        giveBack(device, held.before, held.left);
        if (mKeeper)
            mKeeper->givenBack(device);
    }
    mHeld.clear();
}

void SRInputVolumes::giveBack(AudioDeviceID device, const std::vector<Float32>& before,
                              const std::vector<Float32>& left) {
    if (before.empty() || !sameVolumes(volumesOf(device), left))
        return; // the user set another volume meanwhile, or the device is gone
    // The master sets every channel; channels that had their own volume get it back after it.
    setVolume(device, 0, before[0]);
    for (UInt32 channel = 1; channel < before.size(); ++channel)
        if (before[channel] != before[0])
            setVolume(device, channel, before[channel]);
}
