#pragma once
// The system-audio service: registers itself with the IOKit stand-in under its class name when
// it can work, so that a client finds it, configures it and reads what the computer plays.
// Registration calls run on the main thread (or a test's thread).

#include "AudioSupport/AudioSupportProtocol.h"

#include <memory>
#include <string>

class AudioSupportSteppedWriter;

// Registers the service fed by the sound server's monitor sources when a server with an
// output answers; answers whether the service is now registered. Call at start-up. From then
// until the registration is removed or replaced, the server's default output is kept prompt
// (see PulseOutputKeeper.h), so that a capture begun at any moment gets what plays from then.
bool AudioSupport_Register();
// Registers the service fed by a test writer instead, replacing any earlier registration.
void AudioSupport_RegisterSteppedWriter(std::shared_ptr<AudioSupportSteppedWriter> writer);
// Removes the registration; clients already connected keep working until they close.
void AudioSupport_Unregister();
bool AudioSupport_IsRegistered();
// The sound server's output kept prompt for the service now, or "" (none, or a sound card).
std::string AudioSupport_KeptOutput();
