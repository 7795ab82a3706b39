#pragma once
// Where the service's audio comes from: a writer that fills the ring once the client's buffers
// are mapped, until it is stopped.

#include "AudioSupport/AudioSupportRing.h"
#include "IOKit/IOReturn.h"

#include <memory>

// The protocol steps a client goes through, in order.
enum class AudioSupportStep { Open, SetProperties, GetSizes, MapBuffers };

class AudioSupportSource {
public:
    virtual ~AudioSupportSource() = default;
    // Whether the step may go ahead; a writer for tests can refuse any of them.
    virtual IOReturn admit(AudioSupportStep) { return kIOReturnSuccess; }
    // How the ring for this configuration is cut up; a writer may ask its server first.
    virtual AudioSupportGeometry geometry(const AudioSupportConfig&) {
        return AudioSupportGeometry{};
    }
    // Begins writing into the ring (already reset); a failure leaves nothing running.
    virtual IOReturn start(AudioSupportRing* ring) = 0;
    // Stops writing; the ring is not touched after the return.
    virtual void stop() = 0;
};

using AudioSupportSourceFactory = std::unique_ptr<AudioSupportSource> (*)(void* context);
