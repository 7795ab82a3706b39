#pragma once
// The recording controller as the sessions controller and its table use it: the recorder's
// state, recording a session now or at its dates, queueing one behind the running recording,
// stopping to quit, and ending play-through of the input. SRSessionsRecController gives the
// application's recording controller this face. Main thread.

#include "Recording/SRRecController.h"

#include <memory>

class SRSession;

class SRSessionsRecording {
public:
    virtual ~SRSessionsRecording() = default;

    virtual SRRecState currentState() const = 0;
    virtual void recordWithSession(const std::shared_ptr<SRSession>& session, bool now) = 0;
    virtual void addQueuedSession(const std::shared_ptr<SRSession>& session) = 0;
    virtual void stopAndQuit() = 0;
    // Posts the notification that ends play-through of the input.
    virtual void postStopPlayThru() = 0;
};
