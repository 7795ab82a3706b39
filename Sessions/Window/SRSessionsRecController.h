#pragma once
// The recording controller of the running application as the sessions controller uses it;
// without one the recorder is idle and nothing is recorded. Main thread.

#include "SRSessionsRecording.h"

class SRRecController;

class SRSessionsRecController final : public SRSessionsRecording {
public:
    // The controller is not owned and outlives this; nullptr: idle.
    explicit SRSessionsRecController(SRRecController* controller) : mController(controller) {}

    SRRecState currentState() const override;
    void recordWithSession(const std::shared_ptr<SRSession>& session, bool now) override;
    void addQueuedSession(const std::shared_ptr<SRSession>& session) override;
    void stopAndQuit() override;
    void postStopPlayThru() override;

private:
    SRRecController* mController;
};
