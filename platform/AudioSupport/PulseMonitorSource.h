#pragma once
// The real writer: records the monitor sources of the chosen sinks from the sound server,
// converted by the server to the asked rate and channel count, mixes them and fills the ring
// block by block on the server connection's own thread. It connects when asked for the ring's
// geometry, so that the ring is sized for the fragments the server really delivers.

#include "AudioSupport/AudioSupportSource.h"

#include <memory>

class PulseMonitorSource : public AudioSupportSource {
public:
    PulseMonitorSource();
    ~PulseMonitorSource() override;
    // Connects the streams (dropping what they deliver until start) and sizes the ring for the
    // largest fragment the server granted; the default geometry when the server cannot be
    // reached, and start then answers the failure.
    AudioSupportGeometry geometry(const AudioSupportConfig& config) override;
    IOReturn start(AudioSupportRing* ring) override;
    void stop() override;

    // Whether a sound server answers and has an output whose sound can be recorded; waits at
    // most a few seconds. Main thread.
    static bool ServerHasMonitor();

    struct Connection; // the server connection and its streams; internal

private:
    std::unique_ptr<Connection> connection_;
};
