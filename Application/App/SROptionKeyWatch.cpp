#include "SROptionKeyWatch.h"

#include "AppKit/Event.h"

SROptionKeyWatch::~SROptionKeyWatch() {
    stopPolling();
}

void SROptionKeyWatch::modifiersChanged(unsigned modifiers) {
    if (mController) {
        showButtonFor((modifiers & AppKit::kOptionKey) != 0);
    }
}

void SROptionKeyWatch::startPolling() {
    if (mTimer) {
        return;
    }
    // A poll of the keyboard may come up to a period late, in the wake-up of another timer.
    constexpr double kCheckInterval = 0.2;
    mTimer = mLoop.scheduleTimer(
        kCheckInterval, true, Foundation::RunLoopMode::Default,
        [this](Foundation::Timer&) { check(); }, kCheckInterval);
}

void SROptionKeyWatch::stopPolling() {
    if (mTimer) {
        mTimer->invalidate();
        mTimer.reset();
    }
}

void SROptionKeyWatch::check() {
    const bool down = (mModifiers() & AppKit::kOptionKey) != 0;
    if (down == mOptionDown) {
        return;
    }
    mOptionDown = down;
    if (mController) {
        showButtonFor(down);
    }
}

void SROptionKeyWatch::showButtonFor(bool optionDown) {
    if (optionDown) {
        mController->showTimedRecordingButton();
    } else {
        mController->showNormalRecordingButton();
    }
}
