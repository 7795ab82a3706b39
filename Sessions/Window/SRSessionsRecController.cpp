#include "SRSessionsRecController.h"

#include "Foundation/NotificationCenter.h"
#include "Recording/SRRecController.h"
#include "Recording/SRRecControllerNotifications.h"

SRRecState SRSessionsRecController::currentState() const {
    return mController ? mController->currentState() : kidl;
}

void SRSessionsRecController::recordWithSession(const std::shared_ptr<SRSession>& session,
                                                bool now) {
    if (mController)
        mController->recordWithSession(session, now);
}

void SRSessionsRecController::addQueuedSession(const std::shared_ptr<SRSession>& session) {
    if (mController)
        mController->addQueuedSession(session);
}

void SRSessionsRecController::stopAndQuit() {
    if (mController)
        mController->stopAndQuit();
}

void SRSessionsRecController::postStopPlayThru() {
    Foundation::NotificationCenter::defaultCenter().post(kSRRecorderStopPlayThru);
}
