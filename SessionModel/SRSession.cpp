#include "SessionModel/SRSession.h"

#include "Foundation/FileManager.h"
#include "Foundation/Folders.h"
#include "Foundation/LocalizedString.h"
#include "QuickTime/Components.h"
#include "QuickTime/SoundComponents.h"
#include "Utils/SRUtils.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <string_view>
#include <utility>

using Foundation::localizedString;

namespace {

constexpr std::uint32_t kCreatorTVOD = 0x54564F44; // 'TVOD'
constexpr std::uint32_t kFormatIMA4 = 0x696D6134;  // 'ima4'
constexpr std::size_t kEqualizerBands = 10;
constexpr double kUnscheduledDuration = 1000000000.0;

// The default save folder: the localized text with the music folder and the home folder put in
// for their tilde forms.
std::string defaultSaveFolder() {
    const std::string text = localizedString("~/Music/Sonarel Pro Recordings");
    constexpr std::string_view music = "~/Music/";
    if (text.compare(0, music.size(), music) == 0)
        return Foundation::Folders::musicFolder() + "/" + text.substr(music.size());
    return Foundation::FileManager::expandTilde(text);
}

template <class T> int order(const T& a, const T& b) {
    if (a < b)
        return -1;
    return b < a ? 1 : 0;
}

} // namespace

SRSession::SRSession() {
    mBusy = false;
    mEnabled = false;
    mAppNameFileName = true;
    mPrefixFileName = true;
    mOpenFile = true;
    mDescription = localizedString("New Session");
    mPrefix = localizedString("_recording");
    mSaveFilePath = defaultSaveFolder();
    mCreatorType = kCreatorTVOD;
    mSecondsBefore = 60;
    mPreProcessor = std::string();
    mPostProcessor = std::string();
    mQuitPreProcOnStop = false;
    mPreProcessorApp.reset();
    mPostProcessorApp.reset();
    mInputDeviceName = localizedString("Default Input Device");
    mInputDeviceUID = std::string(kSRDefaultDevice);
    mInputDeviceSourceID = 0;
    mFileFormat = std::string("aiff");
    mRecFromMacAudio = true;
    mRecFromMicAudio = false;
    mGain = 50.0f;
    mSpecifyFileName = true;
    mTrimLevel = 0.0f;
    mTrimMethod = 0;
    mEventID.reset();
    mPlaylist = std::string();
    mSaveLocation = std::string();
    mAddToPlaylist = false;
    mRemoveFile = false;
    mScheduledDate.reset();
    mScheduledEndDate.reset();
    mRecurrence.reset();
    mExcludedDates.reset();
    mOpenWithApp = std::string(SRUtils::kFinderBundleID);
    mEQEnabled = false;
    mEqualizerPreset = localizedString(kSRFlatPreset);
    setManualEQ(std::nullopt);
    mDateWhenRecordingStarted.reset();
    mAIFFSettings = SRUtils::getQTAtomDefaults(kSRSettingsKindAIFF);
    mMOVSettings = SRUtils::getQTAtomDefaults(kSRSettingsKindMOV);
    mMPEG4Settings = SRUtils::getQTAtomDefaults(kSRSettingsKindMPEG4);
    mStation_FM = kFMLowest;
    mBand = 1;
    mStation_AM = kAMLowest;
    mStartDate.reset();
    mEndDate.reset();
    mExcludedDates = std::make_shared<DateList>();
    mSessionID = 0;
    mAudioSettings = {kFormatIMA4, 2, 0, 0xAC440000u, 128, 5, 2};
    mCookie = nullptr;
    mDirty = false;
}

SRSession::SRSession(OptionalDate startTime, OptionalDate endTime)
    : mStartDate(startTime), mEndDate(endTime) {}

SRSession::~SRSession() {
    disposeSettings();
    for (auto* timer : {&mPreProcessTimer, &mStartTimer, &mEndTimer})
        if (*timer && (*timer)->isValid())
            (*timer)->invalidate();
}

void SRSession::disposeSettings() {
    for (QTAtomContainer* slot : {&mAIFFSettings, &mMOVSettings, &mMPEG4Settings})
        setContainerSlot(slot, nullptr);
    setCookie(nullptr);
}

std::shared_ptr<SRSession> SRSession::copy() const {
    auto copied = sessionWithData(data());
    if (copied) {
        copied->setStartDate(mStartDate);
        copied->setEndDate(mEndDate);
    }
    return copied;
}

double SRSession::duration() const {
    if (!mStartDate || !mEndDate)
        return 0.0;
    return mEndDate->timeIntervalSince(*mStartDate);
}

float SRSession::deviceLevel(float gain) {
    return std::clamp(gain / kMaxGain, 0.0f, 1.0f);
}

int SRSession::sourceScore() const {
    return (mRecFromMacAudio ? 1 : 0) + (mRecFromMicAudio ? 2 : 0);
}

// --- compression settings ---

const QTAtomContainer* SRSession::slotForFormat(const std::string& fileFormat) const {
    if (fileFormat == "aiff")
        return &mAIFFSettings;
    if (fileFormat == "mov")
        return &mMOVSettings;
    if (fileFormat == "mpeg4")
        return &mMPEG4Settings;
    return nullptr;
}

QTAtomContainer* SRSession::slotForFormat(const std::string& fileFormat) {
    return const_cast<QTAtomContainer*>(std::as_const(*this).slotForFormat(fileFormat));
}

void SRSession::setContainerSlot(QTAtomContainer* slot, QTAtomContainer container) {
    if (*slot == container)
        return; // the same container again: keep it rather than dispose of what is stored
    if (*slot != nullptr)
        QTDisposeAtomContainer(*slot);
    *slot = container;
    changed();
}

void SRSession::setAudioSettings(QTAtomContainer container, const std::string& fileFormat) {
    if (QTAtomContainer* slot = slotForFormat(fileFormat)) {
        setContainerSlot(slot, container);
    } else if (container != nullptr && container != mAIFFSettings && container != mMOVSettings &&
               container != mMPEG4Settings) {
        // The session took the container; a format without a slot has no use for it.
        QTDisposeAtomContainer(container);
    }
}

QTAtomContainer SRSession::audioSettingsForFormat(const std::string& fileFormat) const {
    const QTAtomContainer* slot = slotForFormat(fileFormat);
    return slot != nullptr ? *slot : nullptr;
}

QTAtomContainer SRSession::audioSettings() const {
    return audioSettingsForFormat(mFileFormat.value_or(std::string()));
}

void SRSession::getAudioSettings(AudioSettings* settings) const {
    if (settings != nullptr)
        *settings = mAudioSettings;
}

void SRSession::setCookie(Handle cookie) {
    if (mCookie == cookie)
        return;
    if (mCookie != nullptr)
        DisposeHandle(mCookie);
    mCookie = cookie;
    changed();
}

AudioSettings SRSession::currentSettingsRecord() const {
    if (mFileFormat == "mp3")
        return mAudioSettings;
    AudioSettings read;
    SRUtils::getSettings(&read, nullptr, audioSettings());
    return read;
}

std::string SRSession::getCompressorName() const {
    if (mFileFormat == "mp3")
        return "mp3";
    const AudioSettings settings = currentSettingsRecord();
    // A zero subtype would match any compressor; no format means no compressor.
    if (settings.format == 0)
        return localizedString("none");
    ComponentDescription looking{kSoundCompressor, settings.format, 0, 0, 0};
    Component compressor = FindNextComponent(nullptr, &looking);
    if (compressor == nullptr)
        return localizedString("none");
    Handle name = NewHandle(0);
    if (name == nullptr)
        return std::string();
    std::string result;
    ComponentDescription found{};
    if (GetComponentInfo(compressor, &found, name, nullptr, nullptr) == noErr &&
        GetHandleSize(name) > 0) {
        const std::size_t length =
            std::min<std::size_t>(std::uint8_t((*name)[0]), std::size_t(GetHandleSize(name) - 1));
        result.assign(*name + 1, length);
    } else {
        result = localizedString("none");
    }
    DisposeHandle(name);
    return result;
}

std::string SRSession::getSettingsString() const {
    const AudioSettings s = currentSettingsRecord();
    // The rate in Hz with a point before its last three digits: 44100 reads 44.100.
    const unsigned rate = s.sampleRate >> 16;
    char hz[16];
    std::snprintf(hz, sizeof hz, "%u.%03u", rate / 1000, rate % 1000);
    return std::string(hz) + " kHz, " + localizedString(s.numChannels == 1 ? "mono" : "stereo") +
           ", " + localizedString(s.sampleSize == 8 ? "8 bit" : "16 bit");
}

// --- radio and equalizer ---

void SRSession::setStation(float station) {
    if (mBand == 1 && station >= kFMLowest && station <= kFMHighest)
        mStation_FM = station;
    else if (mBand == 2 && station >= kAMLowest && station <= kAMHighest)
        mStation_AM = station;
    else
        return;
    changed();
}

float SRSession::station() const {
    if (mBand == 1)
        return mStation_FM;
    if (mBand == 2)
        return mStation_AM;
    return -1.0f;
}

void SRSession::setManualEQ(std::optional<std::vector<float>> gains) {
    mManualEQ = gains ? std::move(*gains) : std::vector<float>(kEqualizerBands, 0.0f);
    changed();
}

// --- what changed since ---

std::uint64_t SRSession::nextRevision() {
    static std::atomic<std::uint64_t> last{0};
    return ++last;
}

std::size_t SRSession::heldDataDigest() const {
    std::size_t digest = 0;
    const auto mix = [&digest](std::size_t value) {
        digest ^= value + 0x9e3779b97f4a7c15ull + (digest << 6) + (digest >> 2);
    };
    for (Handle h : {mAIFFSettings, mMOVSettings, mMPEG4Settings, mCookie}) {
        const std::string_view bytes =
            h != nullptr ? std::string_view(*h, std::size_t(GetHandleSize(h))) : std::string_view();
        // A handle and an empty one differ: one writes a key, the other none.
        mix(h != nullptr);
        mix(std::hash<std::string_view>{}(bytes));
    }
    mix(mExcludedDates != nullptr);
    if (mExcludedDates)
        for (const Foundation::Date& date : *mExcludedDates)
            mix(std::hash<double>{}(date.timeIntervalSinceReferenceDate()));
    return digest;
}

// --- sort orders ---

int SRSession::compareInputType(const SRSession& other) const {
    if (int byScore = order(sourceScore(), other.sourceScore()))
        return byScore;
    return compareDesc(other);
}

int SRSession::compareDate(const SRSession& other) const {
    if (mStartDate && !other.mStartDate)
        return -1;
    if (!mStartDate && other.mStartDate)
        return 1;
    if (mStartDate && other.mStartDate)
        if (int byDate = order(*mStartDate, *other.mStartDate))
            return byDate;
    return compareDesc(other);
}

int SRSession::compareDuration(const SRSession& other) const {
    auto sortable = [](const SRSession& s) {
        const double d = s.duration();
        return float(d == 0.0 ? kUnscheduledDuration : d);
    };
    if (int byDuration = order(sortable(*this), sortable(other)))
        return byDuration;
    return compareDesc(other);
}

int SRSession::compareDesc(const SRSession& other) const {
    if (int byName =
            order(mDescription.value_or(std::string()), other.mDescription.value_or(std::string())))
        return byName;
    return std::greater<const SRSession*>()(this, &other) ? -1 : 1;
}

int SRSession::compare(const SRSession& other) const {
    return order(mSaveFilePath.value_or(std::string()),
                 other.mSaveFilePath.value_or(std::string()));
}
