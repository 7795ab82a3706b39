#pragma once
// One recording. The recording controller configures it on the main thread, starts it for a
// temporary file and a format ("aiff", "mov", "mpeg4" or "mp3"), pauses, resumes and stops it.
// The audio input hands it every rendered buffer on the feeder thread; the recorder measures
// the buffer, applies the silence-trimming method and the pause, and queues what it keeps. Its
// encoder (SRConverter) encodes the queue on the encoder thread and calls it back when drained;
// the recorder then finishes the file and hands it to the controller on the main thread.
//
// Main thread unless a function says otherwise. The recorder is shared (std::shared_ptr): the
// audio input and the encoder thread hold it while they call it. A recorder records once.

#include "Foundation/Clock.h"
#include "Foundation/NotificationCenter.h"
#include "QuickTime/AtomContainer.h"
#include "QuickTime/Movies.h"
#include "QuickTime/SoundConverter.h"
#include "Recording/AudioInput/SRAudioInput.h"
#include "Recording/RingBuffer/RingBufferFile.h"
#include "SRConverter.h"
#include "SRRecControllerNotifications.h"
#include "SRRecorderFileOps.h"
#include "Utils/AudioSettings.h"
#include "Utils/SRProductInfo.h"

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class SRSession;
class SRRecorder;

// The finished-recording notification: the recorder whose file is complete and the session
// the controller gave it.
struct SRRecordingFinishedNotification {
    static constexpr const char* kName = "SRRecordingFinished";
    std::shared_ptr<SRRecorder> object;
    std::shared_ptr<SRSession> userInfo;
};

// What the recorder tells the recording controller. Main thread; the encoder thread hands
// stopRecording and recordingFinished over and waits until they return.
class SRRecorderDelegate {
public:
    virtual ~SRRecorderDelegate() = default;
    virtual void recordingPaused() {}
    virtual void recordingResumed() {}
    // The recorder stopped by itself (size limit, full disk, failing encoder): stop it.
    virtual void stopRecording(const void* sender) = 0;
    virtual void recordingFinished(const SRRecordingFinishedNotification& notification) = 0;
    virtual void myStopButtonHit(SRRecorder* sender) { (void)sender; }
    // A file that holds the recording but is not the one handed over (the movie of a failed
    // MPEG-4 export): the delegate puts it where the user finds it and answers where it is.
    virtual std::string keepRecording(const std::string& path) { return path; }
};

inline constexpr const char* kSRTemporaryExportFileName = "sonarelpro_temporary_export_file";

class SRRecorder final : public SRAudioInputDelegate,
                         public SRConverterDelegate,
                         public std::enable_shared_from_this<SRRecorder> {
public:
    static constexpr std::uint32_t kRingBufferFileSize = 5242880;
    static constexpr UInt32 kBufferListBytes = 262144;
    // How much audio the encoder, once it has caught up, lets gather in the queue before it is
    // handed the block being filled. With the sound server's cycle and what the encoder holds,
    // what a crash of the program loses stays under half a second.
    static constexpr double kHandOverSeconds = 0.25;
    enum TrimMethod : std::uint32_t {
        kTrimNone = 0,       // everything is recorded
        kTrimAllSilence = 1, // only loud buffers are kept
        kTrimLeading = 2,    // the recording starts at the first loud buffer
        kTrimLeadingKeepPauses = 3,
        kTrimLeadingAndTrailing = 4, // and ends at the last loud buffer
    };

    // A recorder with its queue in a private buffer file; nullptr when its buffer list cannot
    // be made. A queue that cannot be made is logged ("Error Creating Buffer File"); such a
    // recorder ends each recording at once. The clock drives the recording clock (nullptr:
    // the system clock).
    static std::shared_ptr<SRRecorder> create(std::shared_ptr<Foundation::Clock> clock = nullptr);
    // Frees the buffer list, the encoder and then the queue (which removes the buffer file).
    ~SRRecorder() override;
    SRRecorder(const SRRecorder&) = delete;
    SRRecorder& operator=(const SRRecorder&) = delete;

    void setTrimMethod(std::uint32_t method, float threshold);
    void setGain(float gain) { mRecordGain = gain; }
    // Where the temporary export file of an MPEG-4 recording is written; empty (the default):
    // "Temporary Items" in the application's caches folder.
    void setExportFolder(std::string folder) { mExportFolder = std::move(folder); }
    // The delegate is not owned; the user info (the session) travels with the notification.
    void setDelegate(SRRecorderDelegate* delegate, std::shared_ptr<SRSession> userInfo);
    // Encoded bytes the file may take (0: the format's own limit, 4 GiB or 2 GiB for AIFF).
    void setSizeLimit(std::uint64_t bytes) { mSizeLimit = bytes; }
    // The calls on the finished file (see SRRecorderFileOps.h); set before a recording starts.
    void setFileOps(std::shared_ptr<SRRecorderFileOps> ops) { mFileOps = std::move(ops); }

    // Starts a QuickTime-format recording from a sound-settings container, encoded at the bit
    // rate and quality of the session's record when one is given (the container holds neither).
    // 0 on success; 1 for a folder at the path or an encoder that cannot be made; else the failed
    // call's status. On failure the temporary files are deleted.
    OSStatus recordToFile(const std::string& path, const std::string& format,
                          std::shared_ptr<SRAudioInput> source,
                          const AudioStreamBasicDescription& inputFormat,
                          QTAtomContainer atomContainer,
                          const AudioSettings* sessionSettings = nullptr);
    // The common start, and the start of "mp3" recordings (-1 when LAME refuses the settings).
    // A compressing QuickTime format is encoded at the record's bit rate (kbit/s, 0: the codec's
    // own) and quality.
    OSStatus recordToFile(const std::string& path, const std::string& format,
                          std::shared_ptr<SRAudioInput> source,
                          const AudioStreamBasicDescription& inputFormat,
                          const AudioSettings& settings, QTAtomContainer atoms, Handle magicCookie);

    void pauseAudioCapture();
    void resumeAudioCapture();
    // Stops taking audio and has the encoder drain and finish the file. A second stop only
    // forgets the clock.
    void stopAudioCapture();
    void startTimer();
    void stopTimer();
    void pauseTimer() {}

    // The recorder's own 31-band equalizer. No unit is made for it (what is recorded is shaped
    // by the input's equalizer), so these answer the missing unit's paramErr.
    // N values spread over the bands: value i covers bands i x (31 / N) up to
    // (i + 1) x (31 / N) - 1 and the last value runs to band 30; stops at the first failure.
    OSStatus adjustEQ(const std::vector<float>& values);
    // Sets each band of the range in turn; the first failure is returned.
    OSStatus setEQRange(SRBandRange bands, float value);
    OSStatus setEQ(UInt32 band, float value);
    // While a recording runs (from a successful start until the file is handed over), applies
    // the user info's "SR_EQ_Cur_Settings" with adjustEQ. Main thread.
    void eqModified(const Foundation::Notification& notification);
    // The recorded device went away: asks the delegate to stop and logs why.
    void currentDeviceRemoved();

    // Feeder thread: measures, trims and queues one buffer of interleaved float32 stereo.
    // Never waits, never allocates. 0.
    OSStatus processAudioBuffer(const void* bytes, UInt32 length) override;

    // Encoder thread.
    void updateConverterProgress(float fraction) override;
    void converterFinished() override;
    // Called on the encoder thread, which alone writes the file while it runs.
    void fileGrew() override;

    // Any thread. setProgress announces SR_Update_Status on the main thread, where the views
    // that show it live.
    void setProgress(float progress);
    float progress() const { return mProgress.load(); }
    bool recording() const { return mRecording.load(); }
    void setRecording(bool recording) { mRecording.store(recording); }
    bool paused() const { return mPaused.load(); }
    std::string filePath() const { return mDestFilePath; }
    // Seconds since the recording clock started; 0.0 while it does not run.
    double timeRecorded() const;
    // The source's levels; 0.0 without a source.
    float leftLevel() const;
    float rightLevel() const;
    // Levels of the last buffer, as the trimming measured them.
    float measuredLeftLevel() const { return mLeftLevel.load(); }
    float measuredRightLevel() const { return mRightLevel.load(); }
    UInt32 bytesProcessed() const;
    UInt32 bytesConverted() const;
    UInt32 bytesRemaining() const;
    UInt32 bufferSize() const;
    // The encoder's failure status (a write or encoder call), else 0.
    OSStatus encoderFailure() const;
    const std::shared_ptr<SRConverter>& converter() const { return _converter; }
    const std::shared_ptr<RingBufferFile>& ringBuffer() const { return _ringBuffer; }
    AudioStreamBasicDescription audioInputFormat() const { return mInputDescription; }

    // Movie progress procedure of the MPEG-4 export; refcon is the recorder. 0.
    static OSErr exportProgress(Movie movie, short message, short operation, Fixed percentDone,
                                long refcon);

private:
    explicit SRRecorder(std::shared_ptr<Foundation::Clock> clock);
    double now() const;
    void queueBuffer(const void* bytes, UInt32 length, bool loud);
    OSStatus setUpLame(const AudioSettings& settings, const AudioStreamBasicDescription& input);
    OSStatus setUpQuickTime(const AudioStreamBasicDescription& input, Handle magicCookie,
                            const AudioSettings& settings);
    void chooseEncoding(const AudioSettings& settings);
    OSStatus openQuickTimeOutput();
    OSStatus makeQuickTimeEncoder(const AudioStreamBasicDescription& input);
    bool isMovieFormat() const { return mFileFormat == "mov" || mFileFormat == "mpeg4"; }
    OSStatus finishMovie();
    OSStatus exportMPEG4();
    // An entry for the application's error log; a kept file's final place ends the message.
    struct LogEntry {
        std::string title, message;
        std::string kept; // a file that holds the recording, none when empty
    };
    // What the log says about a movie that could not be finished or exported. For "mpeg4" the
    // movie holding the whole recording is kept under a name of its own; the delegate places it
    // and the log gives where.
    LogEntry unfinishedMovie();
    // Moves the temporary export file out of the way of the next MPEG-4 recording, in its own
    // folder (so that no room is needed); its path afterwards.
    std::string keepExportMovie();
    void finishLame();
    // Pads the sound to an even length and writes the final header; the status of the writes.
    OSStatus finishAIFF();
    // Writes the AIFF header for what the encoder has written so far at the file's start and
    // leaves the file's position where it was; the status of the seeks and the header's write.
    OSStatus writeAIFFHeader();
    void releaseQuickTime();
    // Syncs and closes the file; the status of the sync or the close.
    OSStatus closeAudioFile();
    void cleanUpFailedStart();

    SoundDescriptionV1Handle hSoundDescription = nullptr;
    UnsignedFixed mInputRate = 0; // the incoming audio's rate, 16.16
    lame_t mLame = nullptr;
    std::atomic<bool> mRecordingAudio{false};
    std::atomic<bool> mPaused{false};
    int mAudioFileFRef = -1;
    off_t mAudioFileHeaderSize = 0;
    std::string mExportFilePath;
    std::string mExportFolder;
    std::string mDestFilePath;
    std::atomic<float> mProgress{0.0f};
    bool mSoundIsUncompressed = false;
    UnsignedFixed mOutputSampleRate = 0;
    SoundConverter mConverter = nullptr;
    SoundComponentData mSrcFormat{};
    SoundComponentData mDstFormat{};
    std::shared_ptr<RingBufferFile> _ringBuffer;
    std::shared_ptr<SRConverter> _converter;
    short _theDstMovieRefNum = -1;
    Movie _theDstMovie = nullptr;
    Track _theDstTrack = nullptr;
    Media _theDstMedia = nullptr;
    std::string mFileFormat;
    std::shared_ptr<Foundation::Clock> mClock;
    std::atomic<double> mTimeStarted; // clock seconds; kClockStopped while it does not run
    std::atomic<bool> mRecording{false};
    SRRecorderDelegate* mDelegate = nullptr;
    std::shared_ptr<SRSession> mUserInfo;
    std::atomic<std::uint32_t> mTrimMethod{0};
    std::atomic<float> mRecordThreshold{0.0f};
    float mRecordGain = 0.0f;
    std::atomic<float> mLeftLevel{0.0f}, mRightLevel{0.0f};
    double mPauseTime = 0.0;
    AudioStreamBasicDescription mInputDescription{};
    std::shared_ptr<SRAudioInput> mInput;
    AudioBufferList* mBufferList = nullptr;
    std::uint64_t mSizeLimit = 0;
    std::shared_ptr<SRRecorderFileOps> mFileOps = std::make_shared<SRRecorderFileOps>();
    AudioUnit mEqualizerUnit = nullptr; // never made
};
