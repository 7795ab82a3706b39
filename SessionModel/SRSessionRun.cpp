#include "SessionModel/SRSession.h"
#include "SessionModel/SRSessionDelegate.h"

#include "Foundation/LocalizedString.h"
#include "Foundation/RunLoop.h"
#include "Utils/SRAppServices.h"
#include "Utils/SRUtilsApplications.h"

#include <cmath>

namespace {

using Foundation::Date;
using Foundation::localizedString;
using Foundation::RunLoop;
using Foundation::Timer;

bool isSet(const SRSession::OptionalString& processor) {
    return processor && !processor->empty();
}

void cancel(std::shared_ptr<Timer>& timer) {
    if (timer && timer->isValid()) {
        timer->invalidate();
        timer.reset();
    }
}

} // namespace

void SRSession::runWithDelegate(SRSessionDelegate* delegate, bool now) {
    // An end timer left pending by an earlier scheduled run would stop this run at the old
    // date, so every timer of that run goes.
    cancelSession();
    mDelegate = delegate;
    mBusy = true;
    mArmedStart.reset();
    mArmedEnd.reset();
    if (now || !mStartDate) {
        RunLoop& loop = RunLoop::main();
        if (isSet(mPreProcessor)) {
            mStartTimer = arm(loop.now().addingTimeInterval(double(mSecondsBefore)),
                              &SRSession::startRecording, Foundation::kCommonModes);
            mPreProcessTimer =
                arm(loop.now(), &SRSession::runPreProcessor, Foundation::RunLoopMode::Default);
        } else if (mDelegate != nullptr) {
            mDelegate->startSession(*this);
        }
        return;
    }
    armScheduledRun(true);
}

std::shared_ptr<Timer> SRSession::arm(Date date, void (SRSession::*action)(),
                                      Foundation::ModeSet modes) {
    auto timer = Timer::make(date, 0.0, false, [this, action](Timer&) { (this->*action)(); });
    RunLoop::main().addTimer(timer, modes);
    return timer;
}

void SRSession::armScheduledRun(bool withPreProcessor) {
    mArmedStart = mStartDate;
    mArmedEnd = mEndDate;
    RunLoop& loop = RunLoop::main();
    if (mEndDate && *mEndDate < loop.now()) {
        // Its whole time has passed (it waited behind another recording, or its event was moved
        // into the past): starting it would only stop it at once with nothing recorded.
        mEndTimer = arm(loop.now(), &SRSession::endLateRun, Foundation::kCommonModes);
        return;
    }
    mStartTimer = arm(*mStartDate, &SRSession::startRecording, Foundation::kCommonModes);
    if (withPreProcessor && isSet(mPreProcessor)) {
        mPreProcessTimer =
            arm(*preProcessDate(), &SRSession::runPreProcessor, Foundation::kCommonModes);
    }
    if (mEndDate) {
        mEndTimer = arm(*mEndDate, &SRSession::stopRecording, Foundation::kCommonModes);
    }
}

void SRSession::endLateRun() {
    SRAppServices::shared().logError(localizedString("Unable to Record Session"),
                                     localizedString("This recording session is late."));
    stopRecording();
}

void SRSession::followSchedule() {
    if (!mBusy || !mArmedStart) {
        return;
    }
    if (!(mStartTimer && mStartTimer->isValid())) {
        followEndOfCurrentRun();
        return;
    }
    if (mStartDate == mArmedStart && mEndDate == mArmedEnd) {
        return;
    }
    if (!mStartDate) {
        // The calendar no longer schedules this run.
        cancelSession();
        stopRecording();
        return;
    }
    // A pre-processor already opened for this run is not opened a second time.
    const bool preProcessorOpened = mPreProcessTimer && !mPreProcessTimer->isValid();
    cancelSession();
    armScheduledRun(!preProcessorOpened);
}

void SRSession::followEndOfCurrentRun() {
    // A repeating event's next occurrence is not this run's: only the recording occurrence's own
    // new end moves the stop.
    if (mStartDate != mArmedStart || mEndDate == mArmedEnd) {
        return;
    }
    cancel(mEndTimer);
    mArmedEnd = mEndDate;
    if (mEndDate) {
        mEndTimer = arm(*mEndDate, &SRSession::stopRecording, Foundation::kCommonModes);
    }
}

void SRSession::startRecording() {
    if (mArmedStart) {
        tellLateStart(RunLoop::main().now().timeIntervalSince(*mArmedStart));
    }
    if (mDelegate != nullptr) {
        mDelegate->startSession(*this);
    }
}

void SRSession::tellLateStart(double late) const {
    if (late <= kLateStartTolerance) {
        return;
    }
    std::string message =
        localizedString("The first %d s of the scheduled recording were not recorded.");
    const auto at = message.find("%d");
    if (at != std::string::npos) {
        message.replace(at, 2, std::to_string(static_cast<long long>(std::lround(late))));
    }
    SRAppServices::shared().logWarning(localizedString("Recording Started Late"),
                                       mDescription.value_or("") + "\n" + message);
}

void SRSession::stopRecording() {
    mBusy = false;
    if (mDelegate != nullptr) {
        mDelegate->stopSession(*this);
    }
}

void SRSession::runPreProcessor() {
    mAppLaunched = runProcessor(mPreProcessor, mPreProcessorApp);
}

void SRSession::runPostProcessor() {
    (void)runProcessor(mPostProcessor, mPostProcessorApp);
}

SRSession::OptionalString SRSession::runProcessor(const OptionalString& processor,
                                                  const OptionalString& app) {
    if (!isSet(processor)) {
        return std::nullopt;
    }
    const std::string application = app.value_or("");
    if (auto opened = SRUtils::openFile(&*processor, application)) {
        return opened;
    }
    return SRUtils::openURL(&*processor, application);
}

SRSession::OptionalString SRSession::appPathForPreProcessor() const {
    const std::string* file = mPreProcessor ? &*mPreProcessor : nullptr;
    return SRUtils::appPathForFile(file, mPreProcessorApp.value_or(""));
}

SRSession::OptionalString SRSession::appPathForPostProcessor() const {
    const std::string* file = mPostProcessor ? &*mPostProcessor : nullptr;
    return SRUtils::appPathForFile(file, mPostProcessorApp.value_or(""));
}

void SRSession::cancelSession() {
    cancel(mPreProcessTimer);
    cancel(mStartTimer);
    cancel(mEndTimer);
}

SRSession::OptionalDate SRSession::preProcessDate() const {
    if (!mStartDate) {
        return std::nullopt;
    }
    return mStartDate->addingTimeInterval(-double(mSecondsBefore));
}
