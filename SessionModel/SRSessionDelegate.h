#pragma once
// What a running session tells the object it was run with (the recording controller). Both
// calls come on the main thread, from runWithDelegate itself or from the session's timers; the
// delegate must not rely on the session staying alive after it returns.

class SRSession;

class SRSessionDelegate {
public:
    virtual ~SRSessionDelegate() = default;
    // Start recording this session now.
    virtual void startSession(SRSession& session) = 0;
    // The session's end time has come: stop recording it.
    virtual void stopSession(SRSession& session) = 0;
};
