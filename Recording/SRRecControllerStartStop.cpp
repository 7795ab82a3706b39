// Starting, pausing and stopping a recording, the keep-awake check, and closing a recording
// once its file is finished.
#include "Foundation/Notification.h"
#include "SRRecController.h"

#include "Carbon/PowerManager.h"
#include "CoreAudio/AudioHardware.h"
#include "Foundation/FileManager.h"
#include "Foundation/LocalizedString.h"
#include "Foundation/RunLoop.h"
#include "SRRecControllerNotifications.h"
#include "SRRecControllerParameters.h"
#include "Utils/SRAppServices.h"
#include "Utils/SRUtils.h"
#include "libAVCapture/AVCaptureStatus.h"

#include <utility>

using Foundation::localizedString;
using Foundation::NotificationCenter;

namespace {

constexpr const char* kStartupVolumePath = "/System";

std::string folderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// The startup volume; where "/System" is missing the root's volume answers.
std::string startupVolumePath() {
    return Foundation::FileManager::fileExists(kStartupVolumePath) ? kStartupVolumePath : "/";
}

bool belowThreshold(const std::string& path, std::uint64_t threshold) {
    return SRUtils::freeSpaceOnVolumeWithPath(path) < threshold;
}

void warn(const char* title, const char* message) {
    SRAppServices::shared().logWarning(localizedString(title), localizedString(message));
}

void error(const char* title, const char* message) {
    SRAppServices::shared().logError(localizedString(title), localizedString(message));
}

// Why the recording file could not be begun in the scratch folder, as the user can act on it.
std::string fileStartFailure(OSStatus status, const std::string& folder,
                             const std::string& fileFormat) {
    if (status == dskFulErr) {
        const bool movie = fileFormat == "mov" || fileFormat == "mpeg4";
        return localizedString(movie ? "There is no room for the movie's first fragment in "
                                     : "There is no room for the start of the recording in ") +
               folder + ". " +
               localizedString("Free up some space or choose a different scratch disk.");
    }
    return localizedString("The recording file could not be created in ") + folder + " (" +
           localizedString("error") + " " + std::to_string(status) + ").";
}

// Why the inputs could not be started, as the user can act on it: the system audio names what
// its capture lacks.
std::string inputStartFailure(OSStatus status) {
    const std::string code =
        " (" + localizedString("error") + " " + std::to_string(status) + ").";
    switch (status) {
    case kAVCaptureErrNoOutputDevices:
        return localizedString("What the computer plays cannot be recorded: no audio output "
                               "devices were found") +
               code;
    case kAVCaptureErrNoAudioSupport:
        return localizedString("What the computer plays cannot be recorded: the system-audio "
                               "service is not available") +
               code;
    case kAudioHardwareBadDeviceError:
    case kAudioHardwareNotRunningError:
        return localizedString("The audio input could not be started: its device or the sound "
                               "server is gone") +
               code;
    default:
        return localizedString("The audio input could not be started") + code;
    }
}

} // namespace

void SRRecController::reportStartFailure(const std::string& why) {
    mStartFailure = why;
    SRAppServices::shared().logError(localizedString("Unable to Start Recording"), why);
}

void SRRecController::tuneRadioFor(const SRSession& session) {
    const std::string* uid = session.inputDeviceUID() ? &*session.inputDeviceUID() : nullptr;
    if (!SRUtils::isRadioShark(uid)) {
        return;
    }
    mRadioSharkController->setFrequency(SRUtils::sharkFrequency(session.station(), session.band()),
                                        static_cast<std::int32_t>(session.band()));
    mRadioSharkController->setRedLight(true);
}

// The session's gain is its request for the input device's level; a session that records no
// device asks nothing of any device, so the level the user set stays.
void SRRecController::applyGainOf(const SRSession& session) {
    if (mAudioInput && session.recFromMicAudio()) {
        mAudioInput->setLevel(SRSession::deviceLevel(session.gain()));
    }
}

OSStatus SRRecController::beginRecording() {
    // A recording runs or is being saved: a start that reaches it (a session whose time came)
    // leaves it as it is.
    if (mMachine.fire(SRRecEvent::Begin).effect != SRRecEffect::TryStart) {
        return 1;
    }
    readyInputForStart();
    std::shared_ptr<SRSession> session = mRecordingSession;
    const std::string path = getRecordingFilePathForSession(*session);
    warnBeforeStart(*session, path);
    if (!mAudioInput || mAudioInput->numInputs() == 0) {
        reportStartFailure(localizedString("No audio input could be readied for the recording."));
        return 1;
    }
    session->setBusy(true);
    tuneRadioFor(*session);
    if (!mCurRecorder) {
        makeRecorder();
    }
    std::string why;
    if (OSStatus status = startCapture(session, path, &why); status != noErr) {
        // A failed start releases the session again: a busy session that records nothing
        // would refuse every later run.
        session->setBusy(false);
        reportStartFailure(why);
        return status;
    }
    session->setDateWhenRecordingStarted(Foundation::RunLoop::main().now());
    session->setFrontMostAppName(SRUtils::frontMostApplicationName());
    mDelivery->storeDeliveryPlan(path, *session, mParameters->record);
    // The destination a script asked for belongs to this recording alone.
    mParameters->running = mParameters->record;
    mParameters->record.reset();
    mPreventSleepTimer = nullptr;
    mPreventSleepTimer = Foundation::RunLoop::main().scheduleTimer(
        kPreventSleepInterval, true, Foundation::kCommonModes, [this](auto&) { preventSleep(); });
    mMachine.fire(SRRecEvent::Started);
    postStateChanged();
    return noErr;
}

void SRRecController::readyInputForStart() {
    if (!mRecordingSession || !mAudioInput) {
        readyAudioInputWithSession(defaultSession());
    } else if (mReadying->deviceGone()) {
        // Its device came back as a new device, if at all (a sound server that restarted
        // offers its devices anew): the input is built again for the same session.
        readyAudioInputWithSession(mRecordingSession);
    }
}

void SRRecController::warnBeforeStart(const SRSession& session, const std::string& path) const {
    if (belowThreshold(folderOf(path), kFreeSpaceThreshold)) {
        warn("Running Out of Scratch Disk Space",
             "Out of scratch disk space prior to recording message.");
    }
    if (belowThreshold(startupVolumePath(), kFreeSpaceThreshold)) {
        warn("Running Out of Startup Disk Space",
             "Out of startup disk space prior to recording message.");
    }
    if (session.recFromMacAudio() && !SRUtils::isKextAvailable()) {
        warn("KEXT not Found.  Unable to Record from Mac Audio",
             "Re-install Sonarel Pro in order to record from Mac Audio");
    }
}

OSStatus SRRecController::startCapture(const std::shared_ptr<SRSession>& session,
                                       const std::string& path, std::string* why) {
    if (!mCurRecorder) {
        *why = localizedString("No recorder could be made for the recording.");
        return 1;
    }
    // The inputs start before the recorder: a start that fails leaves no encoder behind whose
    // late finish would close a recording that never ran. An input whose readying failed has no
    // graph to feed the recorder.
    // Play-through hands its running feeder over. Devices that run while no feeder takes what
    // they capture feed nothing: they start again with the recorder's feeder.
    const bool feeding = inputFeedsPlayThru();
    if (!feeding && mAudioInput->isRunning()) {
        mAudioInput->stopAllInput();
        mAudioInput->stopOutput();
    }
    // The device is at the session's level before it captures its first frame.
    applyGainOf(*session);
    OSStatus status = feeding ? noErr : mAudioInput->hasGraph() ? mAudioInput->startAllInput() : 1;
    if (status == noErr) {
        status = startRecorderFile(session, path);
        if (status != noErr) {
            *why = fileStartFailure(status, scratchFolder(), session->fileFormat().value_or(""));
        }
    } else {
        *why = inputStartFailure(status);
    }
    if (status != noErr) {
        if (!feeding) {
            mAudioInput->stopAllInput();
        }
        return status;
    }
    if (feeding) {
        mAudioInput->setDelegate(mCurRecorder);
    } else if (status = mAudioInput->startOutput(mCurRecorder, nullptr); status != noErr) {
        mAudioInput->stopAllInput();
        abandonRecorder();
        *why = inputStartFailure(status);
    }
    return status;
}

OSStatus SRRecController::startRecorderFile(const std::shared_ptr<SRSession>& session,
                                            const std::string& path) {
    AudioSettings settings;
    session->getAudioSettings(&settings);
    mCurRecorder->setTrimMethod(session->trimMethod(), session->trimLevel());
    mCurRecorder->setExportFolder(runFolderIn(temporaryRecordingsFolder()));
    mCurRecorder->setDelegate(this, session);
    const AudioStreamBasicDescription format = mAudioInput->outputDescription();
    const std::string fileFormat = session->fileFormat().value_or("");
    return fileFormat == "mp3" ? mCurRecorder->recordToFile(path, fileFormat, mAudioInput, format,
                                                            settings, nullptr, nullptr)
                               : mCurRecorder->recordToFile(path, fileFormat, mAudioInput, format,
                                                            session->audioSettings(), &settings);
}

bool SRRecController::inputFeedsPlayThru() const {
    return mAudioInput->isPlayingThru() && mAudioInput->isRunning() && mAudioInput->isFeeding();
}

// A recorder whose start failed after its encoder began: it finishes on its own, told to
// nobody, and a fresh recorder takes the next recording.
void SRRecController::abandonRecorder() {
    mCurRecorder->setDelegate(nullptr, nullptr);
    mCurRecorder->stopAudioCapture();
    makeRecorder();
}

void SRRecController::checkStartupVolume(bool whileRecording) {
    (void)whileRecording;
    if (belowThreshold(startupVolumePath(), kFreeSpaceThreshold)) {
        stopRecording(nullptr);
        error("Running Out of Startup Disk Space",
              "The recording was stopped on your behalf.  Free up some space.");
    }
}

void SRRecController::preventSleep() {
    UpdateSystemActivity(OverallAct);
    if (!mCurRecorder) {
        return;
    }
    std::uint64_t threshold = kFreeSpaceThreshold;
    if (mRecordingSession && mRecordingSession->fileFormat() == std::string("mpeg4")) {
        threshold = 2ull * amountRecorded(); // 64-bit: no wrap past 2 GiB converted
    }
    if (belowThreshold(mCurRecorder->filePath(), threshold)) {
        stopRecording(nullptr);
        error("Running Out of Scratch Disk Space",
              "The recording was stopped on your behalf.  Free up some space or choose a "
              "different scratch disk.");
    }
    checkStartupVolume(true);
}

void SRRecController::stopTimers() {
    if (mPreventSleepTimer && mPreventSleepTimer->isValid()) {
        mPreventSleepTimer->invalidate();
    }
    mPreventSleepTimer = nullptr;
}

void SRRecController::pauseRecording() {
    // The move comes first: the recorder tells of its own pause or resume while it is asked.
    switch (mMachine.fire(SRRecEvent::Pause).effect) {
    case SRRecEffect::PauseCapture:
        mCurRecorder->pauseAudioCapture();
        break;
    case SRRecEffect::ResumeCapture:
        resumeCapture();
        mCurRecorder->resumeAudioCapture();
        break;
    default:
        return; // nothing records, or what was recorded is being saved
    }
    postStateChanged();
}

// The inputs and the feeder may have stopped under the pause (play-through ended, or the feeder
// ended on a failed render): the resumed recording takes audio again.
void SRRecController::resumeCapture() {
    if (!mAudioInput || (mAudioInput->isRunning() && mAudioInput->isFeeding())) {
        return;
    }
    mAudioInput->startAllInput();
    mAudioInput->startOutput(mCurRecorder, nullptr);
}

void SRRecController::stopRecording(const void*) {
    // Before the recorder stops: the encoder may finish at once.
    const SRRecEffect effect = mMachine.fire(SRRecEvent::Stop).effect;
    postStateChanged();
    mRadioSharkController->setRedLight(false);
    stopTimers();
    std::shared_ptr<SRSession> session = mRecordingSession;
    if (session) {
        session->cancelSession();
    }
    if (effect == SRRecEffect::StopRecorder) {
        std::shared_ptr<SRRecorder> recorder = mCurRecorder;
        if (recorder) {
            bool listed = false;
            for (auto& r : mRecorders) {
                listed = listed || r == recorder;
            }
            if (!listed) {
                mRecorders.push_back(recorder);
            }
        }
        // What the inputs captured up to the stop still reaches the recorder: they stop first,
        // and the feeder hands on what they left in the rings before the recorder is let go.
        // Play-through keeps its inputs running: its recorder lets go at once.
        const bool stopsInput = mAudioInput && !mAudioInput->isPlayingThru();
        if (stopsInput) {
            mAudioInput->stopAllInput();
            mAudioInput->drainOutput();
        }
        if (mAudioInput) {
            mAudioInput->setDelegate(nullptr);
        }
        mUI->playStopSound(); // after the recording let go: what the computer plays is not in it
        if (stopsInput) {
            mAudioInput->stopOutput();
        }
        if (recorder) {
            recorder->stopAudioCapture();
        }
    } else if (effect == SRRecEffect::CancelArmed) {
        if (session) {
            session->setBusy(false);
        }
        readyAudioInputWithSession(defaultSession());
        NotificationCenter::defaultCenter().post(kSR_Recording_Stopped);
    }
    std::shared_ptr<SRSession> current = mRecordingSession;
    if (current && current->quitPreProcOnStop() && current->preProcAppLaunched() &&
        *current->preProcAppLaunched() != SRUtils::kFinderBundleID) {
        SRUtils::quitApplicationsWithBundleIdentifier(*current->preProcAppLaunched());
    }
    if (current) {
        current->setBusy(false);
    }
    postStateChanged();
}

void SRRecController::reportFaultStop(const std::optional<std::string>& delivered) {
    if (!std::exchange(mStoppedByFault, false)) {
        return;
    }
    // An undelivered recording has its own entry that says where it is kept.
    std::string message = Foundation::localizedString(
        "The recording was stopped because its audio device or the sound server went away.");
    if (delivered) {
        message += ' ';
        message += Foundation::localizedString("The recording is in ");
        message += *delivered;
        message += '.';
    }
    SRAppServices::shared().logError(Foundation::localizedString("Recording Stopped"), message);
}

void SRRecController::recordingFinished(const SRRecordingFinishedNotification& notification) {
    std::shared_ptr<SRRecorder> recorder = notification.object;
    std::shared_ptr<SRSession> session = notification.userInfo;
    std::optional<Foundation::Dictionary> parameters = mParameters->running;
    mParameters->running.reset();
    mParameters->record.reset();
    NotificationCenter::defaultCenter().post(kSR_Recording_Stopped);
    const std::string temporary = recorder ? recorder->filePath() : std::string();
    std::optional<std::string> delivered;
    if (recorder && recorder->bytesProcessed() == 0) {
        warn("Recording is too short, no audio was recorded.", "");
        if (session) {
            session->setBusy(false); // nothing to deliver, but the session is free again
        }
    } else if (session) {
        session->setBusy(false);
        delivered = deliverRecording(temporary, *session, parameters);
    }
    reportFaultStop(delivered);
    if (session && session->postProcessor() && !session->postProcessor()->empty()) {
        session->runPostProcessor();
    }
    mMachine.fire(SRRecEvent::Finished);
    if (mCurRecorder) {
        mCurRecorder->setDelegate(nullptr, nullptr);
    }
    makeRecorder();
    readyAudioInputWithSession(defaultSession());
    postStateChanged();
    if (mQuit.asked && !mQuit.terminating && SRAppServices::shared().terminate()) {
        return;
    }
    clearCaches();
    startNextQueuedSession();
    // A queued session without dates has started recording inside the call above: its
    // recorder keeps the input's buffers.
    if (mAudioInput && !mMachine.recorderBusy()) {
        mAudioInput->setDelegate(nullptr);
    }
    mRecorders.remove(recorder);
}
