#include "SessionModel/SRSession.h"
#include "SessionModel/SRSessionDelegate.h"

#include "Foundation/RunLoop.h"
#include "Utils/SRUtilsApplications.h"

namespace {

using Foundation::Date;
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
    RunLoop& loop = RunLoop::main();
    auto arm = [&](Date date, void (SRSession::*action)(), Foundation::ModeSet modes) {
        auto timer = Timer::make(date, 0.0, false, [this, action](Timer&) { (this->*action)(); });
        loop.addTimer(timer, modes);
        return timer;
    };
    if (now || !mStartDate) {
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
    mStartTimer = arm(*mStartDate, &SRSession::startRecording, Foundation::kCommonModes);
    if (isSet(mPreProcessor)) {
        mPreProcessTimer =
            arm(*preProcessDate(), &SRSession::runPreProcessor, Foundation::kCommonModes);
    }
    if (mEndDate) {
        mEndTimer = arm(*mEndDate, &SRSession::stopRecording, Foundation::kCommonModes);
    }
}

void SRSession::startRecording() {
    if (mDelegate != nullptr) {
        mDelegate->startSession(*this);
    }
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
