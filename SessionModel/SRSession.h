#pragma once
// One recording set-up: the source (system audio, an input device or both, gain, trimming, a
// radio station), the encoding (file format, a QuickTime settings container per QuickTime
// format, the MP3 settings record), where and under what name the result goes, the pre- and
// post-processor, the equalizer and the schedule. Sessions are shared objects held by
// std::shared_ptr; copies go through the session archive (copy()). Main thread.

#include "Foundation/Coding.h"
#include "Foundation/Date.h"
#include "Foundation/Error.h"
#include "Foundation/Timer.h"
#include "Foundation/UserDefaults.h"
#include "QuickTime/AtomContainer.h"
#include "Utils/AudioSettings.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

class SRSessionDelegate;

// The input device UID that stands for the system's default input.
inline constexpr const char* kSRDefaultDevice = "Default Device";
// The English name of the equalizer's flat preset, before localization: a new session's preset.
inline constexpr const char* kSRFlatPreset = "Flat";
// The user default that holds the default session's archive.
inline constexpr const char* kSRDefaultSessionKey = "DefaultSession";

class SRSession : public Foundation::Coding {
public:
    using OptionalString = std::optional<std::string>;
    using OptionalDate = std::optional<Foundation::Date>;
    using DateList = std::vector<Foundation::Date>;

    // A new session with every default, in the documented order.
    SRSession();
    // A bare session: only the start and end dates are set, every other field is zero, false
    // or none.
    SRSession(OptionalDate startTime, OptionalDate endTime);
    // Disposes of the settings containers and the cookie and stops still-valid timers.
    ~SRSession() override;
    SRSession(const SRSession&) = delete;
    SRSession& operator=(const SRSession&) = delete;

    // A new session with every archived field of this one (written to an archive and read
    // back) and this one's start and end dates; nullptr only when memory runs out.
    std::shared_ptr<SRSession> copy() const;

    // --- archive (SRSessionArchive.cpp) ---
    std::string className() const override { return "SRSession"; }
    void encodeWithCoder(Foundation::KeyedArchiver& coder) const override;
    // The session archive of this session as bytes.
    Foundation::Bytes data() const;
    // The session read from archive bytes; nullptr with *error for bytes that are not a session
    // archive, a damaged or hostile one, or a FormatVersion other than 1.
    static std::shared_ptr<SRSession> sessionWithData(std::span<const std::uint8_t> bytes,
                                                      Foundation::Error* error = nullptr);
    // Makes the archive reader able to build sessions; sessionWithData calls it itself.
    static void registerArchiveClass();

    // The checked conversions of the archive's numbers, each with the range a session's field
    // can hold and the value a new session has as its fallback; the fields of the settings
    // record ("AudioData.bitRate" ..., the sample rate in Hz) among them. FormatVersion has
    // none: an archive of another version is not read.
    static std::span<const Foundation::NumberRule> numberRules();
    // The session read from archive bytes, as sessionWithData; a number outside its rule's
    // range reads as its fallback and its key is added to *replaced.
    static std::shared_ptr<SRSession> sessionWithData(std::span<const std::uint8_t> bytes,
                                                      Foundation::Error* error,
                                                      std::vector<std::string>* replaced);

    // The default session in the user default "DefaultSession": a fresh object at each call,
    // nullptr (with *error) when the key is absent or holds no readable session. Unlike a
    // session file, a stored number that does not fit (NaN, an infinity, 1e308) does not cost
    // the whole session: it reads as its fallback, and its key is added to *replaced, as does a
    // number outside its range.
    static std::shared_ptr<SRSession> defaultSession(Foundation::UserDefaults& defaults,
                                                     Foundation::Error* error = nullptr,
                                                     std::vector<std::string>* replaced = nullptr);
    // What repairing the stored default session did: the keys of the numbers replaced, or, for a
    // "DefaultSession" that holds no readable session at all, that it was rebuilt and why.
    struct DefaultSessionRepair {
        std::vector<std::string> replaced;
        std::optional<std::string> rebuiltBecause;
        bool empty() const { return replaced.empty() && !rebuiltBecause; }
    };
    // Stores the default session again with its unfit numbers replaced, when it has any; a
    // "DefaultSession" that is there but cannot be read as a session (garbage, a text, another
    // version) is replaced by a new session's archive. Nothing is stored when nothing needed it.
    static DefaultSessionRepair repairDefaultSession(Foundation::UserDefaults& defaults);
    static void storeDefaultSession(const SRSession& session, Foundation::UserDefaults& defaults);
    // Stores a new session's archive under "DefaultSession" when the key is absent; true when
    // it stored one.
    static bool storeNewDefaultSessionIfAbsent(Foundation::UserDefaults& defaults);

    // --- what changed since ---
    // A value that every setter replaces with a new one, unique among all sessions of this
    // process: a session whose revision and held-data digest are what they were has not
    // changed since.
    std::uint64_t revision() const { return mRevision; }
    // A digest of what the session holds that its holders can change in place, without a
    // setter: the settings containers, the cookie and the excluded dates.
    std::size_t heldDataDigest() const;

    // --- flags ---
    bool busy() const { return mBusy; }
    void setBusy(bool v) { mBusy = v; changed(); }
    bool isDirty() const { return mDirty; }
    void setDirty(bool v) { mDirty = v; changed(); }
    bool enabled() const { return mEnabled; }
    void setEnabled(bool v) { mEnabled = v; changed(); }
    bool appNameEnabled() const { return mAppNameFileName; }
    void setAppNameEnabled(bool v) { mAppNameFileName = v; changed(); }
    bool prefixEnabled() const { return mPrefixFileName; }
    void setPrefixEnabled(bool v) { mPrefixFileName = v; changed(); }
    bool openFileEnabled() const { return mOpenFile; }
    void setOpenFileEnabled(bool v) { mOpenFile = v; changed(); }
    bool specifyFileName() const { return mSpecifyFileName; }
    void setSpecifyFileName(bool v) { mSpecifyFileName = v; changed(); }
    bool bookmarkable() const { return mBookmarkable; }
    void setBookmarkable(bool v) { mBookmarkable = v; changed(); }
    bool quitPreProcOnStop() const { return mQuitPreProcOnStop; }
    void setQuitPreProcOnStop(bool v) { mQuitPreProcOnStop = v; changed(); }
    bool addToPlaylist() const { return mAddToPlaylist; }
    void setAddToPlaylist(bool v) { mAddToPlaylist = v; changed(); }
    bool removeFile() const { return mRemoveFile; }
    void setRemoveFile(bool v) { mRemoveFile = v; changed(); }

    // --- naming, saving and processors ---
    const OptionalString& sessionFilePath() const { return mSessionFilePath; }
    void setSessionFilePath(OptionalString v) { mSessionFilePath = std::move(v); changed(); }
    const OptionalString& sessionDesc() const { return mDescription; }
    void setDesc(OptionalString v) { mDescription = std::move(v); changed(); }
    const OptionalString& prefix() const { return mPrefix; }
    void setPrefix(OptionalString v) { mPrefix = std::move(v); changed(); }
    // "INCREMENT", "DATE", "TIME" or "DATE AND TIME".
    const OptionalString& fileSuffixType() const { return mFileSuffixType; }
    void setFileSuffixType(OptionalString v) { mFileSuffixType = std::move(v); changed(); }
    // "aiff", "mov", "mpeg4" or "mp3".
    const OptionalString& fileFormat() const { return mFileFormat; }
    void setFileFormat(OptionalString v) { mFileFormat = std::move(v); changed(); }
    std::uint32_t creatorType() const { return mCreatorType; }
    void setCreatorType(std::uint32_t v) { mCreatorType = v; changed(); }
    std::uint32_t preProcessTime() const { return mSecondsBefore; }
    void setPreProcessTime(std::uint32_t v) { mSecondsBefore = v; changed(); }
    const OptionalString& preProcessor() const { return mPreProcessor; }
    void setPreProcessor(OptionalString v) { mPreProcessor = std::move(v); changed(); }
    const OptionalString& postProcessor() const { return mPostProcessor; }
    void setPostProcessor(OptionalString v) { mPostProcessor = std::move(v); changed(); }
    const OptionalString& preProcessorApp() const { return mPreProcessorApp; }
    void setPreProcessorApp(OptionalString v) { mPreProcessorApp = std::move(v); changed(); }
    const OptionalString& postProcessorApp() const { return mPostProcessorApp; }
    void setPostProcessorApp(OptionalString v) { mPostProcessorApp = std::move(v); changed(); }
    // The application that actually opened the pre-processor; set by running it.
    const OptionalString& preProcAppLaunched() const { return mAppLaunched; }
    const OptionalString& openWithApp() const { return mOpenWithApp; }
    void setOpenWithApp(OptionalString v) { mOpenWithApp = std::move(v); changed(); }
    std::uint32_t sessionID() const { return mSessionID; }
    void setSessionID(std::uint32_t v) { mSessionID = v; changed(); }
    const OptionalString& saveFilePath() const { return mSaveFilePath; }
    void setSaveFilePath(OptionalString v) { mSaveFilePath = std::move(v); changed(); }
    // "" a folder on disk, "library", "iPod" or "device".
    const OptionalString& saveLocation() const { return mSaveLocation; }
    void setSaveLocation(OptionalString v) { mSaveLocation = std::move(v); changed(); }
    const OptionalString& playlist() const { return mPlaylist; }
    void setPlaylist(OptionalString v) { mPlaylist = std::move(v); changed(); }
    const OptionalString& frontMostAppName() const { return mFrontMostAppName; }
    void setFrontMostAppName(OptionalString v) { mFrontMostAppName = std::move(v); changed(); }
    const OptionalDate& dateWhenRecordingStarted() const { return mDateWhenRecordingStarted; }
    void setDateWhenRecordingStarted(OptionalDate v) { mDateWhenRecordingStarted = v; changed(); }

    // --- schedule ---
    const OptionalString& eventID() const { return mEventID; }
    void setEventID(OptionalString v) { mEventID = std::move(v); changed(); }
    const OptionalDate& scheduledDate() const { return mScheduledDate; }
    void setScheduledDate(OptionalDate v) { mScheduledDate = v; changed(); }
    const OptionalDate& scheduledEndDate() const { return mScheduledEndDate; }
    void setScheduledEndDate(OptionalDate v) { mScheduledEndDate = v; changed(); }
    const OptionalDate& startDate() const { return mStartDate; }
    void setStartDate(OptionalDate v) { mStartDate = v; changed(); }
    const OptionalDate& endDate() const { return mEndDate; }
    void setEndDate(OptionalDate v) { mEndDate = v; changed(); }
    // Seconds from the start date to the end date when both are set, else 0.
    double duration() const;
    // The excluded occurrences: a list shared with whoever set it or asked for it; nullptr
    // for none.
    const std::shared_ptr<DateList>& excludedDates() const { return mExcludedDates; }
    void setExcludedDates(std::shared_ptr<DateList> v) { mExcludedDates = std::move(v); changed(); }
    // The RRULE text; none when the event does not repeat.
    const OptionalString& recurrence() const { return mRecurrence; }
    void setRecurrence(OptionalString v) { mRecurrence = std::move(v); changed(); }

    // --- source ---
    bool recFromMacAudio() const { return mRecFromMacAudio; }
    void setRecFromMacAudio(bool v) { mRecFromMacAudio = v; changed(); }
    bool recFromMicAudio() const { return mRecFromMicAudio; }
    void setRecFromMicAudio(bool v) { mRecFromMicAudio = v; changed(); }
    const OptionalString& inputDeviceName() const { return mInputDeviceName; }
    void setInputDeviceName(OptionalString v) { mInputDeviceName = std::move(v); changed(); }
    // "Default Device" is the system's default input.
    const OptionalString& inputDeviceUID() const { return mInputDeviceUID; }
    void setInputDeviceUID(OptionalString v) { mInputDeviceUID = std::move(v); changed(); }
    std::uint32_t inputDeviceSourceID() const { return mInputDeviceSourceID; }
    void setInputDeviceSourceID(std::uint32_t v) { mInputDeviceSourceID = v; changed(); }
    // The input gain on the editor's scale, 0 to kMaxGain.
    float gain() const { return mGain; }
    void setGain(float v) { mGain = v; changed(); }
    static constexpr float kMaxGain = 100.0f;
    // The trim level is a level of the meters, whose scale ends a little above full scale.
    static constexpr float kMaxTrimLevel = 1.16f;
    static constexpr std::uint32_t kMaxTrimMethod = 4;
    // The longest pre-processor lead time the editor offers, in seconds.
    static constexpr std::uint32_t kMaxPreProcessTime = 1800;
    // The equalizer's bands, in its sliders' units.
    static constexpr float kMinEQBand = -5.0f, kMaxEQBand = 5.0f;
    // A gain of that scale as the level (0 to 1) the audio input sets its devices to on the sound
    // server's own volume scale: the default gain, half the scale, is a device's normal volume
    // and the whole scale its top. Values outside the scale are held at its ends.
    static float deviceLevel(float gain);
    float trimLevel() const { return mTrimLevel; }
    void setTrimLevel(float v) { mTrimLevel = v; changed(); }
    std::uint32_t trimMethod() const { return mTrimMethod; }
    void setTrimMethod(std::uint32_t v) { mTrimMethod = v; changed(); }
    // 1 when recording system audio, plus 2 when recording the input device.
    int sourceScore() const;

    // --- compression settings ---
    // Keeps the container as the one for "aiff", "mov" or "mpeg4", disposing of the one held
    // before. The session takes the container in every case: for any other name it is disposed
    // of and nothing else changes.
    void setAudioSettings(QTAtomContainer container, const std::string& fileFormat);
    // The container of the current file format's slot, still owned by the session; nullptr for
    // "mp3" and any other name.
    QTAtomContainer audioSettings() const;
    // The container of a format's slot, whatever the current format; nullptr for no slot.
    QTAtomContainer audioSettingsForFormat(const std::string& fileFormat) const;
    void setAudioSettings(const AudioSettings& settings) { mAudioSettings = settings; changed(); }
    void getAudioSettings(AudioSettings* settings) const;
    const AudioSettings& audioSettingsRecord() const { return mAudioSettings; }
    // Keeps the cookie handle, disposing of the one held before.
    void setCookie(Handle cookie);
    Handle cookie() const { return mCookie; }

    // "mp3" for MP3 sessions, else the name of the sound compressor of the current settings,
    // "none" when there is no such compressor.
    std::string getCompressorName() const;
    // "44.100 kHz, stereo, 16 bit": rate, channels and sample size of the current settings.
    std::string getSettingsString() const;

    // --- running (SRSessionRun.cpp) ---
    // Starts the session now (at once, or after the pre-processor's lead time) or arms its
    // start, end and pre-process timers for its dates (a run whose end has already passed is
    // not started: on the next pass it is told late and ends). Timers of an earlier run are
    // cancelled first. The delegate is not owned and must outlive the run (or cancel it).
    void runWithDelegate(SRSessionDelegate* delegate, bool now);
    // The timers' actions.
    void startRecording();
    void stopRecording();
    void runPreProcessor();
    // Opens the post-processor with its application; the result is dropped.
    void runPostProcessor();
    // Opens the processor as a file, else as a URL, with the application (none: its default);
    // the bundle identifier of the application that opened it, none when both failed.
    static OptionalString runProcessor(const OptionalString& processor, const OptionalString& app);
    OptionalString appPathForPreProcessor() const;
    OptionalString appPathForPostProcessor() const;
    // Invalidates and drops the pending pre-process, start and end timers; busy is unchanged.
    void cancelSession();
    // The start or end date of a scheduled run changed (the calendar moved its event): a run
    // still waiting for its start is armed again for the new dates (a new start already past
    // starts at once, a new end already past cancels the run as late, no start any more
    // cancels it); a run that records keeps its start and moves its end timer when its own
    // occurrence has a new end. A cancelled run tells the delegate stopSession. Runs started
    // now and sessions that do not run are left alone.
    void followSchedule();
    // Seconds by which a late start is told to the user: the part of the run it did not record.
    static constexpr double kLateStartTolerance = 1.0;
    // When the pre-processor opens: the start date minus the lead time; none without a start.
    OptionalDate preProcessDate() const;
    SRSessionDelegate* delegate() const { return mDelegate; }

private:
    std::shared_ptr<Foundation::Timer> arm(Foundation::Date date, void (SRSession::*action)(),
                                           Foundation::ModeSet modes);
    void armScheduledRun(bool withPreProcessor);
    void followEndOfCurrentRun();
    void endLateRun();
    void tellLateStart(double late) const;

public:
    // --- radio ---
    std::uint32_t band() const { return mBand; }
    void setBand(std::uint32_t v) { mBand = v; changed(); }
    static constexpr float kFMLowest = 87.5f, kFMHighest = 108.0f;   // MHz
    static constexpr float kAMLowest = 530.0f, kAMHighest = 1710.0f; // kHz
    // Stores an FM station (band 1, 87.5-108.0 MHz) or an AM station (band 2, 530-1710 kHz);
    // values outside the band's range and other bands are ignored.
    void setStation(float station);
    // The station of the current band; -1 for any other band.
    float station() const;

    // --- equalizer ---
    bool eqEnabled() const { return mEQEnabled; }
    void setEQEnabled(bool v) { mEQEnabled = v; changed(); }
    const OptionalString& eq() const { return mEqualizerPreset; }
    void setEQ(OptionalString v) { mEqualizerPreset = std::move(v); changed(); }
    // The band gains; none installs ten 0.0 values.
    void setManualEQ(std::optional<std::vector<float>> gains);
    const std::vector<float>& manualEQ() const { return mManualEQ; }

    // --- sort orders: -1 ascending, 0 same, +1 descending ---
    int compareInputType(const SRSession& other) const;
    int compareDate(const SRSession& other) const;
    int compareDuration(const SRSession& other) const;
    // Equal descriptions never compare the same: the object at the higher address goes first.
    int compareDesc(const SRSession& other) const;
    int compare(const SRSession& other) const;

protected:
    // Fills this bare session from an archive record; false when the record is refused.
    bool initWithCoder(Foundation::KeyedUnarchiver& coder);
    // Writes the session's keys (encodeWithCoder of a derived class adds its own after them).
    void encodeSessionKeys(Foundation::KeyedArchiver& coder) const;

private:
    void changed() { mRevision = nextRevision(); }
    static std::uint64_t nextRevision();
    const QTAtomContainer* slotForFormat(const std::string& fileFormat) const;
    QTAtomContainer* slotForFormat(const std::string& fileFormat);
    void setContainerSlot(QTAtomContainer* slot, QTAtomContainer container);
    void disposeSettings();
    AudioSettings currentSettingsRecord() const;

    std::uint64_t mRevision = nextRevision();
    bool mBusy = false;
    bool mDirty = false;
    bool mEnabled = false;
    bool mAppNameFileName = false;
    bool mPrefixFileName = false;
    bool mOpenFile = false;
    bool mSpecifyFileName = false;
    OptionalString mSessionFilePath;
    OptionalString mDescription;
    OptionalString mPrefix;
    OptionalString mFileSuffixType;
    OptionalString mFileFormat;
    bool mBookmarkable = false;
    std::uint32_t mCreatorType = 0;
    std::uint32_t mSecondsBefore = 0;
    OptionalString mPreProcessor;
    OptionalString mPostProcessor;
    bool mQuitPreProcOnStop = false;
    OptionalString mPreProcessorApp;
    OptionalString mPostProcessorApp;
    OptionalString mAppLaunched;
    OptionalString mOpenWithApp;
    std::uint32_t mSessionID = 0;
    OptionalString mSaveFilePath;
    OptionalString mEventID;
    OptionalDate mScheduledDate;
    OptionalDate mScheduledEndDate;
    OptionalDate mStartDate;
    OptionalDate mEndDate;
    std::shared_ptr<DateList> mExcludedDates;
    OptionalString mRecurrence;
    QTAtomContainer mAIFFSettings = nullptr;
    QTAtomContainer mMPEG4Settings = nullptr;
    QTAtomContainer mMOVSettings = nullptr;
    AudioSettings mAudioSettings;
    Handle mCookie = nullptr;
    // The run timers, armed by running the session.
    std::shared_ptr<Foundation::Timer> mPreProcessTimer;
    std::shared_ptr<Foundation::Timer> mStartTimer;
    std::shared_ptr<Foundation::Timer> mEndTimer;
    // The dates a scheduled run was armed for; no start for a run started now.
    OptionalDate mArmedStart;
    OptionalDate mArmedEnd;
    bool mRecFromMacAudio = false;
    bool mRecFromMicAudio = false;
    OptionalString mInputDeviceName;
    OptionalString mInputDeviceUID;
    std::uint32_t mInputDeviceSourceID = 0;
    float mGain = 0.0f;
    float mTrimLevel = 0.0f;
    std::uint32_t mTrimMethod = 0;
    // Told to start and stop the session; not owned. Set by running the session.
    SRSessionDelegate* mDelegate = nullptr;
    OptionalString mSaveLocation;
    OptionalString mPlaylist;
    bool mAddToPlaylist = false;
    bool mRemoveFile = false;
    float mStation_FM = 0.0f;
    float mStation_AM = 0.0f;
    std::uint32_t mBand = 0;
    bool mEQEnabled = false;
    OptionalString mEqualizerPreset;
    std::vector<float> mManualEQ;
    OptionalString mFrontMostAppName;
    OptionalDate mDateWhenRecordingStarted;
};
