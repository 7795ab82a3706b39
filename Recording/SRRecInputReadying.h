#pragma once
// Readies the recording controller's audio input for a session: builds the input with the
// session's sources in the format the graph works in, gives it the play-through output and
// watches the recorded device for its going away. Main thread, but for the device-alive
// listener, which hands its news to the main thread.

#include "CoreAudio/AudioHardware.h"
#include "Foundation/UserDefaults.h"
#include "Recording/AudioInput/SRAudioInput.h"
#include "SessionModel/SRSession.h"

#include <functional>
#include <memory>
#include <vector>

class SRRecInputReadying {
public:
    // What a readying came to.
    struct Result {
        OSStatus status = noErr; // the step that failed, or a device that could not be watched
        bool complete = false;   // the input has its graph and its play-through output
    };

    // wentAway is called on the main thread when the device of the current input went away.
    SRRecInputReadying(Foundation::UserDefaults& defaults, std::function<void()> wentAway);
    ~SRRecInputReadying();
    SRRecInputReadying(const SRRecInputReadying&) = delete;
    SRRecInputReadying& operator=(const SRRecInputReadying&) = delete;

    // Builds a new input for the session in place of `input`. A device that cannot be found
    // keeps the old input; past that the old one is let go and the new one kept however far it
    // got.
    Result ready(const SRSession& session, std::shared_ptr<SRAudioInput>& input);
    // Whether one readying went through to the end.
    bool readiedOnce() const { return mReadiedOnce; }
    // The device the input was built for went away; the input is to be built anew.
    bool deviceGone() const { return mDeviceGone; }
    // Stops watching the device (the input goes away).
    void stopWatching();

    // One registration of the device-alive listener: its client data.
    struct AliveRegistration;
    // The listener's news, on the main thread: only the current input's device counts.
    void deviceWentAway(const AliveRegistration* registration);

private:
    OSStatus addSources(const SRSession& session, AudioDeviceID device, SRAudioInput& input,
                        AudioStreamBasicDescription* format, OSStatus* watch);
    OSStatus addPlayThruOutput(SRAudioInput& input, OSStatus* missing);
    OSStatus watch(AudioDeviceID device);

    Foundation::UserDefaults& mDefaults;
    std::function<void()> mWentAway;
    bool mReadiedOnce = false;
    bool mDeviceGone = false;
    std::shared_ptr<AliveRegistration> mAliveRegistration;
    std::vector<std::shared_ptr<AliveRegistration>> mRetiredRegistrations;
    std::shared_ptr<bool> mAlive; // weak references of handed-over work test it
};
