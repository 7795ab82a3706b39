#include "SRRecController.h"

#include "AppKit/ApplicationNotifications.h"
#include "CoreAudio/AudioHardware.h"
#include "Foundation/LocalizedString.h"
#include "Foundation/Notification.h"
#include "Foundation/RunLoop.h"
#include "Recording/AudioInput/SRInputVolumes.h"
#include "Recording/AudioInput/SRMacAudioSingleton.h"
#include "SRHeldVolumesFile.h"
#include "SRRecControllerNotifications.h"
#include "SRRecControllerParameters.h"
#include "Utils/SRAppServices.h"

#include <cmath>

using Foundation::NotificationCenter;

SRRecController::SRRecController(SRRecControllerOptions options)
    : mParameters(std::make_unique<Parameters>()), mOptions(std::move(options)) {
    mUI = mOptions.ui ? mOptions.ui : std::make_shared<SRRecControllerUI>();
    // The device the input was built for went away: what records it stops.
    mReadying =
        std::make_unique<SRRecInputReadying>(defaults(), [this] { stopForVanishedSource(); });
    miTunesCommands = std::make_unique<SRiTunesCommands>();
    mDelivery = std::make_unique<SRRecDelivery>(defaults(), mUI, *miTunesCommands);
    mRecovery = std::make_unique<SRRecRecovery>(
        mDelivery->keptRecordings(), [this](const std::string& file) {
            return mDelivery->keepWhereTheUserFindsIt(file, nullptr);
        });
    if (mOptions.recoverLeftRecordings) {
        // Before any input of this run sets a volume: what a run that ended left is given back.
        mHeldVolumes = std::make_unique<SRHeldVolumesFile>(SRHeldVolumesFile::defaultPath());
        mHeldVolumes->giveBackLeft();
        SRInputVolumes::shared().setKeeper(mHeldVolumes.get());
        mRecovery->takeLeft({temporaryRecordingsFolder(), scratchFolder()});
    }
    clearCaches();
    makeRecorder();
    mRadioSharkController = std::make_unique<RSSDKController>(mOptions.radioBackend);
    auto& center = NotificationCenter::defaultCenter();
    auto on = [&](const char* name, std::function<void(const Foundation::Notification&)> f) {
        mObservers.push_back(center.addObserver(name, nullptr, std::move(f)));
    };
    on(kSR_Record, [this](const auto& n) { startRecording(n.value()); });
    on(kSR_Stop, [this](const auto&) { stopRecording(nullptr); });
    on(kSR_Pause, [this](const auto&) { pauseRecording(); });
    on(kSRShowRecordingEQ, [this](const auto&) { showEqualizer(); });
    on(kSRRecorderStartPlayThru, [this](const auto&) { startPlayThru(); });
    on(kSRRecorderStopPlayThru, [this](const auto&) { stopPlayThru(); });
    on(AppKit::kApplicationDidFinishLaunchingNotification,
       [this](const auto&) { finishedLoading(); });
    on(kSRMacAudioSourceGone, [this](const auto&) { systemAudioWentAway(); });
}

SRRecController::~SRRecController() {
    if (mHeldVolumes) {
        SRInputVolumes::shared().setKeeper(nullptr);
    }
    mObservers.clear();
    mSettingsObserver.reset();
    stopTimers();
    mReadying->stopWatching();
    if (mRecordingSession) {
        mRecordingSession->cancelSession();
    }
    for (auto& session : mQueuedSessions) {
        session->cancelSession();
    }
    if (mAudioInput) {
        mAudioInput->setDelegate(nullptr);
        mAudioInput->stopOutput();
    }
    if (mCurRecorder) {
        mCurRecorder->setDelegate(nullptr, nullptr);
    }
    for (auto& recorder : mRecorders) {
        recorder->setDelegate(nullptr, nullptr);
    }
    // The folders go with the process, unless they hold a recording: then the next run finds
    // it there, its lock free.
    if (!mMachine.recorderBusy()) {
        mDelivery->removeRunFolders();
    }
}

Foundation::UserDefaults& SRRecController::defaults() const {
    return mOptions.defaults ? *mOptions.defaults : Foundation::UserDefaults::standard();
}

void SRRecController::postStateChanged() const {
    NotificationCenter::defaultCenter().post(kSR_State_Changed);
}

void SRRecController::makeRecorder() {
    mCurRecorder = SRRecorder::create(mOptions.recorderClock);
}

std::shared_ptr<SRSession> SRRecController::defaultSession() const {
    auto session = SRSession::defaultSession(defaults());
    return session ? session : std::make_shared<SRSession>();
}

void SRRecController::finishedLoading() {
    if (!mEqualizerController) {
        mEqualizerController = mUI->makeEqualizerWindow();
    }
    if (!mReadying->readiedOnce()) {
        readyAudioInputWithSession(defaultSession());
    }
    mRecovery->deliverLeft();
    if (!mSettingsObserver.active()) {
        mSettingsObserver = NotificationCenter::defaultCenter().addObserver(
            kSRDefaultAudioSettingsChangedName, nullptr,
            [this](const auto&) { updateAudioInput(); });
    }
}

SRRecState SRRecController::currentState() const {
    return mMachine.state();
}

std::optional<Foundation::Dictionary> SRRecController::recordParameters() const {
    return mParameters->record;
}

void SRRecController::setRecordParameters(std::optional<Foundation::Dictionary> parameters) {
    mParameters->record = std::move(parameters);
}

void SRRecController::startRecording(const Foundation::Value& parameters) {
    mStartFailure.reset();
    const Foundation::Dictionary* dictionary = parameters.dictionary();
    setRecordParameters(dictionary ? std::optional(*dictionary) : std::nullopt);
    if (mMachine.recorderBusy()) {
        return;
    }
    takeStoredDefaultSources();
    if (!mRecordingSession) {
        beginRecording();
    } else {
        mRecordingSession->runWithDelegate(this, true);
    }
}

namespace {

// Whether an input built for one session records what the other asks for.
bool sameSources(const SRSession& a, const SRSession& b) {
    return a.recFromMacAudio() == b.recFromMacAudio() &&
           a.recFromMicAudio() == b.recFromMicAudio() &&
           (!a.recFromMicAudio() || (a.inputDeviceUID() == b.inputDeviceUID() &&
                                     a.inputDeviceSourceID() == b.inputDeviceSourceID()));
}

} // namespace

// The source of the stored default session may change without a notification (a script sets
// it): an idle controller whose current session is the default one takes the stored source
// before it records, whatever input an earlier readying built.
void SRRecController::takeStoredDefaultSources() {
    if (currentState() != kidl || !mRecordingSession || mRecordingSession->sessionFilePath()) {
        return;
    }
    std::shared_ptr<SRSession> stored = defaultSession();
    if (!sameSources(*stored, *mRecordingSession)) {
        readyAudioInputWithSession(stored);
    }
}

void SRRecController::recordWithSession(const std::shared_ptr<SRSession>& session, bool now) {
    if (!session) {
        return;
    }
    if (currentState() == kidl) {
        const bool keepInput = mRecordingSession &&
                               mRecordingSession->sessionID() == session->sessionID() &&
                               mAudioInput && mAudioInput->isPlayingThru();
        if (!keepInput) {
            readyAudioInputWithSession(session);
        }
        std::shared_ptr<SRSession> current = mRecordingSession;
        current->runWithDelegate(this, now);
        mMachine.fire(SRRecEvent::Arm);
        postStateChanged();
        return;
    }
    if (!now) {
        addQueuedSession(session);
        SRAppServices::shared().logError(
            Foundation::localizedString("Another Recording is in Progress"),
            session->sessionDesc().value_or("") + " " +
                Foundation::localizedString("has been queued for recording."));
        mMachine.fire(SRRecEvent::Arm);
    }
    postStateChanged();
}

void SRRecController::addQueuedSession(const std::shared_ptr<SRSession>& session) {
    mQueuedSessions.push_back(session);
}

std::shared_ptr<SRSession> SRRecController::nextQueuedSession() const {
    return mQueuedSessions.empty() ? nullptr : mQueuedSessions.front();
}

void SRRecController::startNextQueuedSession() {
    std::shared_ptr<SRSession> next = nextQueuedSession();
    if (next) {
        recordWithSession(next, false);
        for (auto it = mQueuedSessions.begin(); it != mQueuedSessions.end(); ++it) {
            if (*it == next) {
                mQueuedSessions.erase(it);
                break;
            }
        }
        return;
    }
    if (mRecordingSession && mRecordingSession->sessionFilePath()) {
        stopPlayThru();
        readyAudioInputWithSession(defaultSession());
    }
}

void SRRecController::startSession(SRSession&) {
    beginRecording();
}

void SRRecController::stopSession(SRSession&) {
    stopRecording(this);
}

void SRRecController::stopAndQuit(bool unattended) {
    mQuit.asked = true;
    if (unattended) {
        mDelivery->setUnattended();
    }
    const SRRecState state = currentState();
    if (state == krec || state == kpas || state == kpen) {
        stopRecording(this);
    }
}

void SRRecController::applicationWillTerminate() {
    mQuit.terminating = true;
    const SRRecState state = currentState();
    if (state != kidl && state != kcon) {
        stopRecording(this);
    }
    // The encoder hands the finished file to this thread; serve the loop until it is delivered.
    auto& loop = Foundation::RunLoop::main();
    while (mMachine.recorderBusy()) {
        loop.runMode(Foundation::RunLoopMode::Default, loop.now().addingTimeInterval(0.05));
    }
    // Play-through or the editor's meters may still hold a device: the user gets the input
    // volumes back that this program set.
    SRInputVolumes::shared().releaseAll();
}

float SRRecController::progress() const {
    return mCurRecorder ? mCurRecorder->progress() : 0.0f;
}

float SRRecController::leftLevel() const {
    return mCurRecorder ? mCurRecorder->leftLevel() : 0.0f;
}

float SRRecController::rightLevel() const {
    return mCurRecorder ? mCurRecorder->rightLevel() : 0.0f;
}

std::uint32_t SRRecController::amountRecorded() const {
    return mCurRecorder ? mCurRecorder->bytesConverted() : 0;
}

std::uint32_t SRRecController::roundedSeconds(double seconds) {
    const double rounded = std::ceil(seconds - 0.49);
    return rounded <= 0.0 ? 0 : static_cast<std::uint32_t>(rounded);
}

std::uint32_t SRRecController::timeRecorded() const {
    return mCurRecorder ? roundedSeconds(mCurRecorder->timeRecorded()) : 0;
}

void SRRecController::recordingPaused() {
    mMachine.fire(SRRecEvent::RecorderPaused);
    postStateChanged();
}

void SRRecController::recordingResumed() {
    mMachine.fire(SRRecEvent::RecorderResumed);
    postStateChanged();
}

bool SRRecController::validateMenuItem(int tag) const {
    switch (tag) {
    case kSRRecordMenuTag:
        return !mMachine.recorderBusy();
    case kSRStopMenuTag:
    case kSRPauseMenuTag:
        return mMachine.state() == krec || mMachine.state() == kpas;
    default:
        return true;
    }
}
