// The session archive: the keyed values a session is written with, in their fixed order, and
// how reading fills a session from archives of this and of earlier versions, whose missing keys
// get their documented fallbacks. Archives come from files of other users too: every value's
// type is checked by the reader and a record it cannot use gives no session.

#include "SessionModel/SRSession.h"
#include "SessionModel/SRSessionFileKind.h"

#include "Foundation/FileManager.h"
#include "Foundation/KeyedArchiver.h"
#include "Foundation/KeyedUnarchiver.h"
#include "Foundation/NumberConversion.h"
#include "Foundation/Value.h"
#include "Utils/SRUtils.h"

#include <climits>
#include <cstring>
#include <mutex>
#include <type_traits>

using Foundation::Array;
using Foundation::Bytes;
using Foundation::Error;
using Foundation::KeyedArchiver;
using Foundation::KeyedUnarchiver;
using Foundation::Value;

namespace {

constexpr std::int32_t kFormatVersion = 1;

Value stringValue(const std::optional<std::string>& s) {
    return s ? Value(*s) : Value();
}

Bytes handleBytes(Handle h) {
    const auto* start = reinterpret_cast<const std::uint8_t*>(*h);
    return Bytes(start, start + GetHandleSize(h));
}

void encodeHandle(KeyedArchiver& coder, Handle h, const std::string& key) {
    if (h != nullptr)
        coder.encodeObject(Value(handleBytes(h)), key);
}

void encodeDate(KeyedArchiver& coder, const std::optional<Foundation::Date>& d,
                const std::string& key) {
    if (d)
        coder.encodeObject(Value(*d), key);
}

// A new handle holding the bytes; nullptr with the archive failed when it cannot be had.
Handle newHandleWith(KeyedUnarchiver& coder, const Bytes& bytes, const std::string& key) {
    if (bytes.size() > std::size_t(INT_MAX)) {
        coder.failWith(Error::LimitExceeded, "\"" + key + "\" is too large");
        return nullptr;
    }
    Handle h = NewHandle(Size(bytes.size()));
    if (h == nullptr) {
        coder.failWith(Error::LimitExceeded, "No memory for \"" + key + "\"");
        return nullptr;
    }
    if (!bytes.empty())
        std::memcpy(*h, bytes.data(), bytes.size());
    return h;
}

// The settings container of a key, else the defaults of its kind.
QTAtomContainer decodeSettings(KeyedUnarchiver& coder, const std::string& key, std::uint32_t kind) {
    if (auto bytes = coder.decodeData(key))
        return newHandleWith(coder, *bytes, key);
    return SRUtils::getQTAtomDefaults(kind);
}

// The elements of an array key, each through element (none for one of another kind); none
// for a missing key, and the archive failed for an element of another kind.
template <class T, class Element>
std::optional<std::vector<T>> decodeList(KeyedUnarchiver& coder, const std::string& key,
                                         Element element, const char* kind) {
    auto array = coder.decodeArray(key);
    if (!array)
        return std::nullopt;
    std::vector<T> list;
    list.reserve(array->size());
    for (const Value& v : *array) {
        auto e = element(v);
        if (!e) {
            coder.failWith(Error::WrongType, "\"" + key + "\" holds something other than " + kind);
            return std::nullopt;
        }
        list.push_back(T(*e));
    }
    return list;
}

// Numbers of a list, each checked as a 32-bit real; one that does not fit takes the key's
// fallback when the reading replaces numbers, else fails the archive.
std::optional<std::vector<float>> decodeNumbers(KeyedUnarchiver& coder, const std::string& key) {
    return decodeList<float>(
        coder, key,
        [&coder, &key](const Value& v) -> std::optional<float> {
            if (auto n = Foundation::checkedNumber<float>(v))
                return float(coder.withinRange(key, *n));
            if (auto fallback = v.number() ? coder.replacementFor(key) : std::nullopt)
                return float(*fallback);
            return std::nullopt;
        },
        "numbers within a 32-bit real's range");
}

std::shared_ptr<SRSession::DateList> decodeDates(KeyedUnarchiver& coder, const std::string& key) {
    auto dates = decodeList<Foundation::Date>(
        coder, key, [](const Value& v) { return v.date(); }, "dates");
    return dates ? std::make_shared<SRSession::DateList>(std::move(*dates)) : nullptr;
}

// Whether the archive is small enough to be read as a session at all.
bool withinSessionBound(std::span<const std::uint8_t> bytes, Error* error) {
    return bytes.size() <= kSRMaxSessionFileBytes ||
           Foundation::fail(error, Error::LimitExceeded, "The session archive is too large");
}

// The settings record's fields held to their rules: one outside its range takes its fallback.
void checkSettingsRecord(KeyedUnarchiver& coder, AudioSettings& record) {
    const auto within = [&coder](const char* key, auto& field) {
        using Field = std::remove_reference_t<decltype(field)>;
        field = Field(coder.withinRange(key, double(field)));
    };
    within("AudioData.numChannels", record.numChannels);
    within("AudioData.sampleSize", record.sampleSize);
    within("AudioData.bitRate", record.bitRate);
    within("AudioData.encoderQuality", record.encoderQuality);
    within("AudioData.encodingType", record.encodingType);
    // Held as 16.16 fixed point, ruled in Hz.
    const double hertz = double(record.sampleRate) / 65536.0;
    const double ruled = coder.withinRange("AudioData.sampleRate", hertz);
    if (ruled != hertz)
        record.sampleRate = std::uint32_t(ruled * 65536.0);
}

// An absolute processor path where nothing exists any more becomes empty; URLs and script
// texts are left alone.
void dropVanishedProcessor(std::optional<std::string>& processor) {
    if (processor && !processor->empty() && (*processor)[0] == '/' &&
        !Foundation::FileManager::fileExists(*processor))
        processor = std::string();
}

} // namespace

void SRSession::encodeWithCoder(KeyedArchiver& coder) const {
    encodeSessionKeys(coder);
}

void SRSession::encodeSessionKeys(KeyedArchiver& coder) const {
    coder.encodeInt32(kFormatVersion, "FormatVersion");
    coder.encodeInt32(std::int32_t(mSessionID), "SessionID");
    coder.encodeBool(mEnabled, "Enabled");
    coder.encodeBool(mAppNameFileName, "IncludeAppName");
    coder.encodeBool(mPrefixFileName, "IncludePrefix");
    coder.encodeBool(mOpenFile, "OpenFile");
    coder.encodeBool(mRecFromMacAudio, "RecordFromMacAudio");
    coder.encodeBool(mRecFromMicAudio, "RecordFromMicAudio");
    coder.encodeObject(stringValue(mDescription), "Description");
    coder.encodeObject(stringValue(mPrefix), "Prefix");
    coder.encodeObject(stringValue(mFileSuffixType), "SuffixType");
    coder.encodeObject(stringValue(mSaveFilePath), "SavePath");
    coder.encodeObject(stringValue(mFileFormat), "FileFormat");
    coder.encodeBool(mBookmarkable, "Bookmarkable");
    coder.encodeObject(stringValue(mInputDeviceName), "InputDeviceName");
    coder.encodeObject(stringValue(mInputDeviceUID), "InputDeviceUID");
    coder.encodeInt32(std::int32_t(mInputDeviceSourceID), "InputDeviceSourceID");
    coder.encodeInt32(std::int32_t(mSecondsBefore), "PreProcTime");
    coder.encodeObject(stringValue(mPreProcessor), "PreProcessor");
    coder.encodeObject(stringValue(mPostProcessor), "PostProcessor");
    coder.encodeBool(mQuitPreProcOnStop, "PreProcQuitOnStop");
    coder.encodeObject(stringValue(mPreProcessorApp), "PreProcApp");
    coder.encodeObject(stringValue(mPostProcessorApp), "PostProcApp");
    coder.encodeBool(mEQEnabled, "EQEnabled");
    coder.encodeObject(Value(Array(mManualEQ.begin(), mManualEQ.end())), "ManualEQ");
    coder.encodeObject(stringValue(mEqualizerPreset), "SelectedEQ");
    encodeDate(coder, mScheduledDate, "iCalScheduledStartDate");
    encodeDate(coder, mScheduledEndDate, "iCalScheduledEndDate");
    if (mRecurrence)
        coder.encodeObject(Value(*mRecurrence), "iCalRecurrence");
    if (mExcludedDates)
        coder.encodeObject(Value(Array(mExcludedDates->begin(), mExcludedDates->end())),
                           "iCalExcludedDates");
    coder.encodeInt32(std::int32_t(mCreatorType), "CreatorType");
    coder.encodeFloat(mGain, "Gain");
    coder.encodeFloat(mTrimLevel, "TrimLevel");
    coder.encodeInt32(std::int32_t(mTrimMethod), "TrimMethod");
    coder.encodeObject(stringValue(mEventID), "EventID");
    coder.encodeBool(mSpecifyFileName, "SpecifyFileName");
    coder.encodeObject(stringValue(mOpenWithApp), "OpenWithApp");
    coder.encodeObject(stringValue(mSaveLocation), "SaveLocation");
    coder.encodeObject(stringValue(mPlaylist), "Playlist");
    coder.encodeBool(mRemoveFile, "RemoveFile");
    coder.encodeBool(mAddToPlaylist, "AddToPlayList");
    coder.encodeFloat(mStation_FM, "RadioSharkStationFM");
    coder.encodeFloat(mStation_AM, "RadioSharkStationAM");
    coder.encodeInt32(std::int32_t(mBand), "RadioSharkBand");
    encodeHandle(coder, mAIFFSettings, "AIFFSettings");
    encodeHandle(coder, mMOVSettings, "MOVSettings");
    encodeHandle(coder, mMPEG4Settings, "MPEG4Settings");
    encodeHandle(coder, mCookie, "Cookie");
    const AudioSettings::Image image = mAudioSettings.image();
    coder.encodeObject(Value(Bytes(image.begin(), image.end())), "AudioData");
}

bool SRSession::initWithCoder(KeyedUnarchiver& coder) {
    const std::int32_t version = coder.decodeInt32("FormatVersion");
    mBusy = false;
    if (version != kFormatVersion) {
        coder.failWith(Error::DamagedData, "The session archive has version " +
                                               std::to_string(version) +
                                               "; only version 1 can be read");
        return false;
    }
    mSessionID = std::uint32_t(coder.decodeInt32("SessionID"));
    mEnabled = coder.decodeBool("Enabled");
    mAppNameFileName = coder.decodeBool("IncludeAppName");
    mPrefixFileName = coder.decodeBool("IncludePrefix");
    mOpenFile = coder.decodeBool("OpenFile");
    mRecFromMacAudio = coder.decodeBool("RecordFromMacAudio");
    mRecFromMicAudio = coder.containsValueForKey("RecordFromMicAudio")
                           ? coder.decodeBool("RecordFromMicAudio")
                           : !mRecFromMacAudio;

    mDescription = coder.decodeString("Description");
    mPrefix = coder.decodeString("Prefix");
    mFileSuffixType = coder.decodeString("SuffixType");
    if (!mFileSuffixType)
        mFileSuffixType = std::string("INCREMENT");

    mSaveFilePath = coder.decodeString("SavePath");
    mSecondsBefore = std::uint32_t(coder.decodeInt32("PreProcTime"));
    mPreProcessor = coder.decodeString("PreProcessor");
    mPostProcessor = coder.decodeString("PostProcessor");
    dropVanishedProcessor(mPostProcessor);
    dropVanishedProcessor(mPreProcessor);

    mQuitPreProcOnStop = coder.decodeBool("PreProcQuitOnStop");
    mPreProcessorApp = coder.decodeString("PreProcApp");
    mPostProcessorApp = coder.decodeString("PostProcApp");
    mCreatorType = std::uint32_t(coder.decodeInt32("CreatorType"));
    mEventID = coder.decodeString("EventID");
    mFileFormat = coder.decodeString("FileFormat");
    mBookmarkable = coder.decodeBool("Bookmarkable");
    mInputDeviceName = coder.decodeString("InputDeviceName");
    mInputDeviceUID = coder.decodeString("InputDeviceUID");
    if (coder.containsValueForKey("InputDeviceSourceID"))
        mInputDeviceSourceID = std::uint32_t(coder.decodeInt32("InputDeviceSourceID"));

    mGain = coder.decodeFloat("Gain");
    mTrimLevel = coder.decodeFloat("TrimLevel");
    mTrimMethod = std::uint32_t(coder.decodeInt32("TrimMethod"));
    mSpecifyFileName = coder.decodeBool("SpecifyFileName");
    mSaveLocation = coder.decodeString("SaveLocation");
    mPlaylist = coder.decodeString("Playlist");
    mRemoveFile = coder.decodeBool("RemoveFile");
    mAddToPlaylist = coder.decodeBool("AddToPlayList");

    mScheduledDate = coder.decodeDate("iCalScheduledStartDate");
    mScheduledEndDate = coder.decodeDate("iCalScheduledEndDate");
    mRecurrence = coder.decodeString("iCalRecurrence");
    mExcludedDates = decodeDates(coder, "iCalExcludedDates");

    mOpenWithApp = coder.decodeString("OpenWithApp");
    mEQEnabled = coder.decodeBool("EQEnabled");
    mEqualizerPreset = coder.decodeString("SelectedEQ");
    setManualEQ(decodeNumbers(coder, "ManualEQ"));
    if (!mOpenWithApp)
        mOpenWithApp = std::string("com.apple.QuickTime Player");

    // Held to their rules: a station beyond its band falls back; one below it stands, as an
    // archive without the radio's keys holds 0.
    mStation_FM = coder.decodeFloat("RadioSharkStationFM");
    mStation_AM = coder.decodeFloat("RadioSharkStationAM");
    setBand(std::uint32_t(coder.decodeInt32("RadioSharkBand")));

    if (coder.failed())
        return false;
    mAIFFSettings = decodeSettings(coder, "AIFFSettings", kSRSettingsKindAIFF);
    mMOVSettings = decodeSettings(coder, "MOVSettings", kSRSettingsKindMOV);
    mMPEG4Settings = decodeSettings(coder, "MPEG4Settings", kSRSettingsKindMPEG4);
    const auto cookie = coder.decodeData("Cookie");
    mCookie = newHandleWith(coder, cookie.value_or(Bytes()), "Cookie");
    if (const auto audio = coder.decodeData("AudioData")) {
        mAudioSettings = AudioSettings::fromImage(*audio);
        checkSettingsRecord(coder, mAudioSettings);
    } else
        mAudioSettings = AudioSettings();

    mDirty = false;
    return !coder.failed();
}

void SRSession::registerArchiveClass() {
    static std::once_flag once;
    std::call_once(once, [] {
        Foundation::ClassRegistry::shared().registerClass(
            "SRSession", [](KeyedUnarchiver& coder) -> std::shared_ptr<Foundation::Coding> {
                auto session = std::make_shared<SRSession>(std::nullopt, std::nullopt);
                if (!session->initWithCoder(coder))
                    return nullptr;
                return session;
            });
    });
}

Bytes SRSession::data() const {
    return KeyedArchiver::archivedData(*this);
}

std::shared_ptr<SRSession> SRSession::sessionWithData(std::span<const std::uint8_t> bytes,
                                                      Error* error) {
    return sessionWithData(bytes, error, nullptr);
}

std::shared_ptr<SRSession> SRSession::sessionWithData(std::span<const std::uint8_t> bytes,
                                                      Error* error,
                                                      std::vector<std::string>* replaced) {
    if (!withinSessionBound(bytes, error))
        return nullptr;
    registerArchiveClass();
    // A number no field can hold costs the whole session; one that its field holds but that
    // lies outside the field's range only falls back.
    Foundation::NumberReplacements numbers{numberRules(), {}, false};
    auto session =
        KeyedUnarchiver::unarchive<SRSession>(bytes, error, &numbers, kSRMaxSessionArchiveValues);
    if (session && replaced)
        *replaced = std::move(numbers.replaced);
    return session;
}

std::span<const Foundation::NumberRule> SRSession::numberRules() {
    using Foundation::NumberKind;
    static const std::vector<Foundation::NumberRule> rules = [] {
        const SRSession fresh;
        const AudioSettings& record = fresh.mAudioSettings;
        const auto integer = [](std::uint32_t v) { return double(std::int32_t(v)); };
        // The encoder's own limits: LAME encodes 8 to 48 kHz, 8 to 320 kbit/s, qualities 0 to
        // 9, the three rate modes, mono and stereo.
        return std::vector<Foundation::NumberRule>{
            {"SessionID", NumberKind::Int32, integer(fresh.mSessionID)},
            {"InputDeviceSourceID", NumberKind::Int32, integer(fresh.mInputDeviceSourceID)},
            {"PreProcTime", NumberKind::Int32, integer(fresh.mSecondsBefore), 0,
             kMaxPreProcessTime},
            {"CreatorType", NumberKind::Int32, integer(fresh.mCreatorType)},
            {"Gain", NumberKind::Float32, fresh.mGain, 0, kMaxGain},
            {"TrimLevel", NumberKind::Float32, fresh.mTrimLevel, 0, kMaxTrimLevel},
            {"TrimMethod", NumberKind::Int32, integer(fresh.mTrimMethod), 0, kMaxTrimMethod},
            {"ManualEQ", NumberKind::Float32, 0.0, kMinEQBand, kMaxEQBand},
            // 0 is what an archive without the radio's keys reads as: no station chosen yet.
            {"RadioSharkStationFM", NumberKind::Float32, fresh.mStation_FM, 0, kFMHighest},
            {"RadioSharkStationAM", NumberKind::Float32, fresh.mStation_AM, 0, kAMHighest},
            {"RadioSharkBand", NumberKind::Int32, integer(fresh.mBand), 0, 2},
            {"AudioData.numChannels", NumberKind::Int32, double(record.numChannels), 1, 2},
            {"AudioData.sampleSize", NumberKind::Int32, double(record.sampleSize), 0, 32},
            {"AudioData.sampleRate", NumberKind::Double, double(record.sampleRate) / 65536.0, 8000,
             48000},
            {"AudioData.bitRate", NumberKind::Int32, double(record.bitRate), 8, 320},
            {"AudioData.encoderQuality", NumberKind::Int32, double(record.encoderQuality), 0, 9},
            {"AudioData.encodingType", NumberKind::Int32, double(record.encodingType), 0, 2},
        };
    }();
    return rules;
}

std::shared_ptr<SRSession> SRSession::defaultSession(Foundation::UserDefaults& defaults,
                                                     Error* error,
                                                     std::vector<std::string>* replaced) {
    const auto bytes = defaults.dataForKey(kSRDefaultSessionKey);
    if (!bytes) {
        if (defaults.objectForKey(kSRDefaultSessionKey))
            Foundation::fail(error, Error::WrongType, "It holds no archive");
        else
            Foundation::fail(error, Error::FileNotFound, "No default session is stored");
        return nullptr;
    }
    if (!withinSessionBound(*bytes, error))
        return nullptr;
    registerArchiveClass();
    Foundation::NumberReplacements numbers{numberRules(), {}};
    auto session =
        KeyedUnarchiver::unarchive<SRSession>(*bytes, error, &numbers, kSRMaxSessionArchiveValues);
    if (session && replaced)
        *replaced = std::move(numbers.replaced);
    return session;
}

SRSession::DefaultSessionRepair
SRSession::repairDefaultSession(Foundation::UserDefaults& defaults) {
    DefaultSessionRepair repair;
    if (!defaults.objectForKey(kSRDefaultSessionKey))
        return repair;
    Error error;
    const auto session = defaultSession(defaults, &error, &repair.replaced);
    if (!session) {
        // What the user chose is lost either way; a new session at least records, and the
        // user learns it once instead of finding the source and format gone.
        repair.rebuiltBecause = error ? error.message : std::string("it holds no session");
        storeDefaultSession(SRSession(), defaults);
    } else if (!repair.replaced.empty()) {
        storeDefaultSession(*session, defaults);
    }
    return repair;
}

void SRSession::storeDefaultSession(const SRSession& session, Foundation::UserDefaults& defaults) {
    defaults.setObject(kSRDefaultSessionKey, Value(session.data()));
}

bool SRSession::storeNewDefaultSessionIfAbsent(Foundation::UserDefaults& defaults) {
    if (defaults.objectForKey(kSRDefaultSessionKey))
        return false;
    storeDefaultSession(SRSession(), defaults);
    return true;
}
