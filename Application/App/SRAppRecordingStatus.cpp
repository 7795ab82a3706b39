#include "SRAppRecordingStatus.h"

SRRecState SRAppRecordingStatus::state() const {
    return mController ? mController->currentState() : kidl;
}

std::uint32_t SRAppRecordingStatus::amountRecorded() const {
    return mController ? mController->amountRecorded() : 0;
}

std::uint32_t SRAppRecordingStatus::timeRecorded() const {
    return mController ? mController->timeRecorded() : 0;
}

float SRAppRecordingStatus::progress() const {
    return mController ? mController->progress() : 0.0f;
}

float SRAppRecordingStatus::leftLevel() const {
    return mController ? mController->leftLevel() : 0.0f;
}

float SRAppRecordingStatus::rightLevel() const {
    return mController ? mController->rightLevel() : 0.0f;
}
