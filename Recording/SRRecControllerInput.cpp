// Readying the audio input for a session, the stops of a source that went away, play-through
// and the equalizer window.
#include "SRRecController.h"

#include "Foundation/LocalizedString.h"
#include "Foundation/Value.h"
#include "SRRecControllerNotifications.h"
#include "Utils/SRUtils.h"

using Foundation::localizedString;
using Foundation::NotificationCenter;

void SRRecController::systemAudioWentAway() {
    if (mRecordingSession && mRecordingSession->recFromMacAudio()) {
        stopForVanishedSource();
    }
}

void SRRecController::stopForVanishedSource() {
    mStoppedByFault = mStoppedByFault || currentState() == krec || currentState() == kpas;
    stopRecording(nullptr);
}

OSStatus SRRecController::readyAudioInputWithSession(const std::shared_ptr<SRSession>& session) {
    NotificationCenter::defaultCenter().post(kSRRecorderStopPlayThru);
    if (mRecordingSession && mRecordingSession != session &&
        mRecordingSession->eventID().value_or("").empty()) {
        mRecordingSession->setStartDate(std::nullopt);
        mRecordingSession->setEndDate(std::nullopt);
    }
    mRecordingSession = session;
    const SRRecInputReadying::Result readied = mReadying->ready(*session, mAudioInput);
    if (readied.complete) {
        showInEqualizer(*session);
    }
    return readied.status;
}

void SRRecController::showInEqualizer(const SRSession& session) {
    if (!mEqualizerController) {
        mEqualizerController = mUI->makeEqualizerWindow();
    }
    if (mEqualizerController) {
        mEqualizerController->setManualEQ(session.manualEQ());
        mEqualizerController->loadPresetWithName(session.eq().value_or(""), true);
        mEqualizerController->setEQEnabled(session.eqEnabled());
        mEqualizerController->setPlayThruEnabled(session.recFromMicAudio() &&
                                                 !session.recFromMacAudio());
    }
}

void SRRecController::updateAudioInput() {
    // The running recording keeps its input and an armed or queued session keeps its own;
    // closing the recording (or the stop of the armed session) readies the new defaults.
    if (currentState() != kidl) {
        return;
    }
    readyAudioInputWithSession(defaultSession());
}

void SRRecController::startPlayThru() {
    if (!mAudioInput) {
        readyAudioInputWithSession(defaultSession());
    }
    if (mRecordingSession) {
        tuneRadioFor(*mRecordingSession);
        // The device is at the session's level before it captures its first frame.
        applyGainOf(*mRecordingSession);
    }
    // An input whose readying failed has no graph: nothing would take what its devices capture.
    if (!mAudioInput->isRunning() && mAudioInput->hasGraph()) {
        mAudioInput->startAllInput();
        mAudioInput->startOutput(nullptr, nullptr);
    }
    mAudioInput->startPlayThru();
    NotificationCenter::defaultCenter().post(kSRRecorderPlayThruStarted);
    if (mEqualizerController) {
        mEqualizerController->setPlayingThru(true);
    }
}

void SRRecController::stopPlayThru() {
    if (mAudioInput) {
        mAudioInput->stopPlayThru();
        // A recording keeps its input, paused or not: its resume takes audio again at once.
        const SRRecState state = currentState();
        if (!((state == krec || state == kpas) && mAudioInput->isRunning())) {
            mAudioInput->stopAllInput();
            mAudioInput->stopOutput();
        }
    }
    NotificationCenter::defaultCenter().post(kSRRecorderPlayThruStopped);
    if (mEqualizerController) {
        mEqualizerController->setPlayingThru(false);
    }
    mRadioSharkController->setRedLight(false);
}

void SRRecController::showEqualizer() {
    if (!mEqualizerController) {
        mEqualizerController = mUI->makeEqualizerWindow();
    }
    if (mEqualizerController) {
        mEqualizerController->show();
    }
}

void SRRecController::eqUpdated(const Foundation::Dictionary* settings) {
    if (settings == nullptr || !mAudioInput) {
        return;
    }
    const Foundation::Value* enabled = settings->find(kSREQEnabled);
    const bool on = enabled && enabled->boolean().value_or(false);
    mAudioInput->setEQEnabled(on);
    const auto gains = SRUtils::floatsForKey(*settings, kSR_EQ_Cur_Settings);
    if (!on || !gains) {
        return;
    }
    mAudioInput->adjustEQ(*gains);
}
