#pragma once
// The recording controller: owns the audio input that feeds recordings, the recorder of the
// next or running recording, the session the input is readied for and the queue of sessions
// waiting for the recorder. It turns requests (notifications of the interface and scripting,
// calls of the sessions, callbacks of a running session and of the recorder) into the states
// idle, pending, recording, paused and saving, announces each change with SR_State_Changed, and
// delivers each finished file under its name. The states move by SRRecMachine's table alone; the
// input is readied by SRRecInputReadying, and what ended runs left is recovered by
// SRRecRecovery. Main thread, except the device-alive listener.

#include "Foundation/NotificationCenter.h"
#include "Foundation/Timer.h"
#include "Foundation/UserDefaults.h"
#include "Foundation/ValueFwd.h"
#include "Recording/Radio/RSSDKController.h"
#include "SRRecDelivery.h"
#include "SRRecInputReadying.h"
#include "SRRecMachine.h"
#include "SRRecRecovery.h"
#include "SRRecState.h"
#include "SRRecorder.h"
#include "SRRunFolder.h"
#include "SessionModel/SRSession.h"
#include "SessionModel/SRSessionDelegate.h"
#include "Utils/SRiTunesCommands.h"

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

// Menu item tags that validateMenuItem knows.
enum : int { kSRRecordMenuTag = 101, kSRStopMenuTag = 102, kSRPauseMenuTag = 103 };

// The controller's own equalizer window. Main thread.
class SREqualizerWindow {
public:
    virtual ~SREqualizerWindow() = default;
    virtual void setManualEQ(const std::vector<float>& gains) = 0;
    virtual void loadPresetWithName(const std::string& name, bool animate) = 0;
    virtual void setEQEnabled(bool enabled) = 0;
    virtual void setPlayThruEnabled(bool enabled) = 0;
    virtual void setPlayingThru(bool playing) = 0;
    virtual void show() = 0;
};

// The iTunes save panel's answer: the chosen name and playlist.
struct SRiTunesSaveChoice {
    std::string filename;
    std::string playlist;
};

// What the controller shows or plays: the save panels, the Finder reveal, the stop sound and
// the equalizer window. The application gives windows; without it the panels answer "cancel",
// the reveal opens the file's folder in the file manager and nothing is played.
class SRRecControllerUI {
public:
    virtual ~SRRecControllerUI() = default;
    // A save panel at the folder requiring the extension; the chosen path, none on cancel.
    virtual std::optional<std::string> runSavePanel(const std::string& folder,
                                                    const std::string& extension);
    // The iTunes save panel with its image for the save location; none on cancel. The
    // application is brought to the front first.
    virtual std::optional<SRiTunesSaveChoice> runiTunesSavePanel(const std::string& image,
                                                                 const std::string& saveLocation);
    virtual void revealFile(const std::string& path);
    virtual void playStopSound() {}
    virtual std::shared_ptr<SREqualizerWindow> makeEqualizerWindow() { return nullptr; }
};

struct SRRecControllerOptions {
    RSSDKController::Backend radioBackend = RSSDKController::Backend::HIDRaw;
    // The recorders' recording clock (nullptr: the system clock).
    std::shared_ptr<Foundation::Clock> recorderClock;
    std::shared_ptr<SRRecControllerUI> ui;        // nullptr: the default one
    Foundation::UserDefaults* defaults = nullptr; // nullptr: the standard defaults
    // Recordings that runs which have ended left unfinished in their folders of the temporary
    // folders (those whose lock is free) are kept at init and delivered when launching has
    // finished, and the buffer folders of ended processes are removed. The input volumes such a
    // run left changed are given back at init, and this run's are kept where the next finds them.
    bool recoverLeftRecordings = false;
};

class SRHeldVolumesFile;

class SRRecController final : public SRSessionDelegate, public SRRecorderDelegate {
public:
    explicit SRRecController(SRRecControllerOptions options = {});
    ~SRRecController() override;
    SRRecController(const SRRecController&) = delete;
    SRRecController& operator=(const SRRecController&) = delete;

    // ---- requests and states ----
    void finishedLoading();
    void startRecording(const Foundation::Value& parameters);
    void recordWithSession(const std::shared_ptr<SRSession>& session, bool now);
    void addQueuedSession(const std::shared_ptr<SRSession>& session);
    std::shared_ptr<SRSession> nextQueuedSession() const;
    void startNextQueuedSession();
    void startSession(SRSession& session) override;
    void stopSession(SRSession& session) override;
    // Stops what runs and quits once the recording is delivered. Unattended (a quit asked by a
    // signal at log-out), no panel asks for the file's name.
    void stopAndQuit(bool unattended = false);
    // Stops what runs and serves the main run loop until the recording is delivered, so that
    // the file is in place before the process ends.
    void applicationWillTerminate();
    SRRecState currentState() const;
    bool isRecording() const { return mMachine.recorderBusy(); }
    bool recordingAudio() const { return mMachine.recorderBusy(); }
    std::shared_ptr<SRSession> currentSession() const { return mRecordingSession; }
    const std::list<std::shared_ptr<SRSession>>& queuedSessions() const { return mQueuedSessions; }
    std::optional<Foundation::Dictionary> recordParameters() const;
    void setRecordParameters(std::optional<Foundation::Dictionary> parameters);
    float progress() const;
    float leftLevel() const;
    float rightLevel() const;
    std::uint32_t amountRecorded() const;
    std::uint32_t timeRecorded() const;
    static std::uint32_t roundedSeconds(double seconds);
    void recordingPaused() override;
    void recordingResumed() override;
    bool validateMenuItem(int tag) const;
    void setOutputPath(std::string path) { mOutputFile = std::move(path); }
    std::string outputPath() const { return mOutputFile; }
    RSSDKController& radio() { return *mRadioSharkController; }
    const std::shared_ptr<SRAudioInput>& audioInput() const { return mAudioInput; }
    const std::shared_ptr<SRRecorder>& currentRecorder() const { return mCurRecorder; }

    // ---- starting and stopping ----
    // Starts recording the current session now; a start that fails is logged with its reason.
    OSStatus beginRecording();
    // Why the recording asked for by the latest start request (SR_Record) failed to start;
    // none when it started, waits for its time, or has not been tried yet.
    const std::optional<std::string>& startFailure() const { return mStartFailure; }
    void stopRecording(const void* sender) override;
    void pauseRecording();
    void preventSleep();
    void stopTimers();
    void recordingFinished(const SRRecordingFinishedNotification& notification) override;
    static constexpr std::uint64_t kFreeSpaceThreshold = 26214400;
    static constexpr double kPreventSleepInterval = 30.0;

    // ---- readying the input and play-through ----
    OSStatus readyAudioInputWithSession(const std::shared_ptr<SRSession>& session);
    void updateAudioInput();
    void startPlayThru();
    void stopPlayThru();
    void showEqualizer();
    void eqUpdated(const Foundation::Dictionary* settings);
    // The default session: a fresh object from the user default "DefaultSession" (a new
    // session with every default when that is missing or unreadable).
    std::shared_ptr<SRSession> defaultSession() const;

    // ---- naming and delivering (SRRecDelivery) ----
    static std::string temporaryRecordingsFolder() {
        return SRRecDelivery::temporaryRecordingsFolder();
    }
    std::string scratchFolder() const { return mDelivery->scratchFolder(); }
    // This process's own folder inside parent, made on first use; parent itself when none can
    // be made.
    std::string runFolderIn(const std::string& parent) const {
        return mDelivery->runFolderIn(parent);
    }
    // Empties this process's folders, but for the recordings kept there.
    void clearCaches() { mDelivery->clearCaches(); }
    std::string getRecordingFilePathForSession(const SRSession& session) const {
        return mDelivery->getRecordingFilePathForSession(session);
    }
    static std::string detFileName(const SRSession& session, std::uint32_t attempt,
                                   const std::optional<std::string>& extension) {
        return SRRecDelivery::detFileName(session, attempt, extension);
    }
    std::optional<std::string> automaticNamingLocationWithSession(const SRSession& session,
                                                                  const std::string& folder) {
        return mDelivery->automaticNamingLocationWithSession(session, folder);
    }
    std::optional<std::string> getAutoSavePathWithSession(const SRSession& session) {
        return mDelivery->getAutoSavePathWithSession(session);
    }
    std::optional<std::string> moveTemp(const std::string& temporary, const std::string& dest) {
        return mDelivery->moveTemp(temporary, dest);
    }
    // Moves a recording that its route could not deliver onto the Desktop; when a move was
    // refused on the way, logs in one entry where it could not go and where it is now.
    std::optional<std::string> rescueToDesktop(const std::string& holder, const std::string& name,
                                               const std::string& extension) {
        return mDelivery->rescueToDesktop(holder, name, extension);
    }
    std::optional<std::string> saveToHardDrive(const std::string& temp, const SRSession& s) {
        return mDelivery->saveToHardDrive(temp, s);
    }
    std::optional<std::string> saveAsToHardDrive(const std::string& temp, const SRSession& s) {
        return mDelivery->saveAsToHardDrive(temp, s);
    }
    std::optional<std::string> saveToiTunes(const std::string& temp, const SRSession& s) {
        return mDelivery->saveToiTunes(temp, s);
    }
    std::optional<std::string> saveAsToiTunes(const std::string& temp, const SRSession& s) {
        return mDelivery->saveAsToiTunes(temp, s);
    }
    std::optional<std::string> saveTempRecording(const std::string& temp, const SRSession& s) {
        return mDelivery->saveTempRecording(temp, s);
    }
    // Sets the codes and moves the finished file where the parameters or the session say; the
    // delivered path, none when nothing was delivered (the recording is then kept and logged).
    std::optional<std::string> deliverRecording(const std::string& temporary, SRSession& session,
                                                const std::optional<Foundation::Dictionary>& q) {
        return mDelivery->deliverRecording(temporary, session, q);
    }
    // The recorder's file that holds the whole recording when the file handed over cannot (a
    // failed MPEG-4 export): it goes where undelivered recordings go and into the history, so
    // the saved path names it; where it is now.
    std::string keepRecording(const std::string& path) override {
        return mDelivery->keepRecording(path, mRecordingSession.get());
    }
    // Recordings an earlier run left unfinished, kept until launching has finished.
    const std::vector<std::string>& leftRecordings() const { return mRecovery->leftRecordings(); }
    // Files of the temporary-recordings folder that clearCaches keeps: undelivered recordings.
    const std::set<std::string>& keptRecordings() const { return mDelivery->keptRecordings(); }

    SRiTunesCommands& iTunesCommands() { return *miTunesCommands; }

private:
    // A recorded output went away: a recording of the system audio stops as for its device.
    void systemAudioWentAway();
    // Stops the recording because what it records went away; the user is told at delivery.
    void stopForVanishedSource();

    // What the process asked of the controller before it ends.
    struct QuitRequest {
        bool asked = false;       // quit once the recording is delivered
        bool terminating = false; // the application ends already: it is not asked to again
    };

    SRRecMachine mMachine;
    QuitRequest mQuit;
    std::shared_ptr<Foundation::Timer> mPreventSleepTimer;
    std::unique_ptr<RSSDKController> mRadioSharkController;
    // Where the input volumes held changed are kept for the next run; with recovery only.
    std::unique_ptr<SRHeldVolumesFile> mHeldVolumes;
    std::shared_ptr<SREqualizerWindow> mEqualizerController;
    std::shared_ptr<SRSession> mRecordingSession;
    std::list<std::shared_ptr<SRSession>> mQueuedSessions;
    std::shared_ptr<SRAudioInput> mAudioInput;
    std::shared_ptr<SRRecorder> mCurRecorder;
    std::list<std::shared_ptr<SRRecorder>> mRecorders;
    std::string mOutputFile;
    std::unique_ptr<SRiTunesCommands> miTunesCommands;
    // The parameters that scripts give recordings (SRRecControllerParameters.h).
    struct Parameters;
    std::unique_ptr<Parameters> mParameters;
    std::optional<std::string> mStartFailure;

    SRRecControllerOptions mOptions;
    std::shared_ptr<SRRecControllerUI> mUI;
    std::vector<Foundation::ObserverToken> mObservers;
    Foundation::ObserverToken mSettingsObserver;
    std::unique_ptr<SRRecInputReadying> mReadying;
    std::unique_ptr<SRRecDelivery> mDelivery;
    std::unique_ptr<SRRecRecovery> mRecovery;
    bool mStoppedByFault = false; // the recorded device went away: the user is told at delivery

    Foundation::UserDefaults& defaults() const;
    void postStateChanged() const;
    void makeRecorder();
    void abandonRecorder();
    // Logs why the start failed and keeps it for startFailure().
    void reportStartFailure(const std::string& why);
    void resumeCapture();
    // The input is readied before a start when there is none, or its device went away.
    void readyInputForStart();
    void warnBeforeStart(const SRSession& session, const std::string& path) const;
    // Starts the inputs, the recorder's file and the feeder into it; on failure nothing of them
    // runs for the recording and why says what the user can do.
    OSStatus startCapture(const std::shared_ptr<SRSession>& session, const std::string& path,
                          std::string* why);
    OSStatus startRecorderFile(const std::shared_ptr<SRSession>& session, const std::string& path);
    // Whether the input plays through with its feeder running, so a recording can take it over.
    bool inputFeedsPlayThru() const;
    void showInEqualizer(const SRSession& session);
    void tuneRadioFor(const SRSession& session);
    // Readies the input anew when the stored default session records other sources than the
    // current default session.
    void takeStoredDefaultSources();
    void applyGainOf(const SRSession& session);
    void checkStartupVolume(bool whileRecording);
    // The user learns what stopped the recording and where its file is.
    void reportFaultStop(const std::optional<std::string>& delivered);
};
