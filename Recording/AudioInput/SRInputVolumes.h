#pragma once
// The input volumes this program changed, and what they were before: a device's volume is given
// back when the last audio input that set it stops using it, unless the user changed it
// meanwhile (then the user's choice stays). Any thread; calls are serialised.

#include "CoreAudio/AudioHardware.h"

#include <map>
#include <mutex>
#include <set>
#include <vector>

// Told of every volume held and given back, so that a run that ends without giving back (it was
// killed) leaves where to find what to give back. Called with the volumes' lock held: it must not
// call SRInputVolumes.
class SRInputVolumeKeeper {
public:
    virtual ~SRInputVolumeKeeper() = default;
    // The device's volume (decibels: [0] master, [1..] channels) was before, and is now left.
    virtual void held(AudioDeviceID device, const std::vector<Float32>& before,
                      const std::vector<Float32>& left) = 0;
    virtual void givenBack(AudioDeviceID device) = 0;
};

class SRInputVolumes {
public:
    static SRInputVolumes& shared();

    // The keeper told from now on; nullptr for none. The caller keeps it alive meanwhile.
    void setKeeper(SRInputVolumeKeeper* keeper);
    // Sets the device's volume back to before unless it is no longer left (the user set another
    // since, or the device is gone).
    static void giveBack(AudioDeviceID device, const std::vector<Float32>& before,
                         const std::vector<Float32>& left);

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

    std::mutex mMutex;
    SRInputVolumeKeeper* mKeeper = nullptr;
    std::map<AudioDeviceID, Held> mHeld;
};
