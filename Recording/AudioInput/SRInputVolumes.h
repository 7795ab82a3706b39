#pragma once
// The input volumes this program changed, and what they were before: a device's volume is given
// back when the last audio input that set it stops using it, unless the user changed it
// meanwhile (then the user's choice stays). Any thread; calls are serialised.

#include "CoreAudio/AudioHardware.h"

#include <map>
#include <mutex>
#include <set>
#include <vector>

class SRInputVolumes {
public:
    static SRInputVolumes& shared();

    // Sets the device's input to the gain (AI_SetGain's scalar) for the user, remembering the
    // device's volume first when no user holds it yet.
    OSStatus setGain(AudioDeviceID device, Float32 gain, const void* user);
    // The user stops using the device; the last one gives its volume back.
    void release(AudioDeviceID device, const void* user);
    // Gives back every volume still held, whoever holds it: the program stops using its devices.
    void releaseAll();

private:
    struct Held {
        std::vector<Float32> before; // decibels: [0] master, [1..] channels
        std::vector<Float32> left;   // what this program last set
        std::set<const void*> users;
    };
    void giveBack(AudioDeviceID device, const Held& held);

    std::mutex mMutex;
    std::map<AudioDeviceID, Held> mHeld;
};
