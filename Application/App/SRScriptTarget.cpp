// What scripts can ask of the application: its properties and commands. Commands given in a
// state where they do not apply do nothing and report nothing; so do failed device look-ups
// and an unreadable default session.

#include "SRScriptTarget.h"

#include "Application/SRHistoryController.h"
#include "AppleScript/ScriptErrors.h"
#include "AudioInputTool/AudioInputUtils.h"
#include "Foundation/Notification.h"
#include "Foundation/Value.h"
#include "Recording/SRRecControllerNotifications.h"
#include "SRScriptVocabularyFile.h"
#include "SessionModel/SRSession.h"
#include "Utils/SRHistoryKeys.h"
#include "Utils/SRUtils.h"

#include <algorithm>
#include <cstdio>
#include <limits>

namespace {

constexpr FourCharCode kAvailableSources = FourCharCodeOf("asrc");
constexpr FourCharCode kCurrentSource = FourCharCodeOf("csrc");
constexpr FourCharCode kCurrentFormat = FourCharCodeOf("cfmt");
constexpr FourCharCode kSavedPath = FourCharCodeOf("svpt");
constexpr FourCharCode kState = FourCharCodeOf("stat");
constexpr FourCharCode kLeftLevel = FourCharCodeOf("lflv");
constexpr FourCharCode kRightLevel = FourCharCodeOf("rtlv");
constexpr FourCharCode kProgress = FourCharCodeOf("prog");
constexpr FourCharCode kTimeRecorded = FourCharCodeOf("tmrc");
constexpr FourCharCode kAmountRecorded = FourCharCodeOf("amrc");
constexpr FourCharCode kSourceName = FourCharCodeOf("dnam");
constexpr FourCharCode kSourceUID = FourCharCodeOf("duid");

constexpr AEEventClass kSuite = FourCharCodeOf("SRpr");
constexpr AEEventID kStartRecording = FourCharCodeOf("strt");
constexpr AEEventID kStopRecording = FourCharCodeOf("stop");
constexpr AEEventID kPauseRecording = FourCharCodeOf("paus");
constexpr AEEventID kShowController = FourCharCodeOf("shwc");
constexpr AEEventID kHideController = FourCharCodeOf("hidc");

constexpr FourCharCode kFormatAIFF = FourCharCodeOf("aiff");
constexpr FourCharCode kFormatMP3 = FourCharCodeOf("mp3 ");
constexpr FourCharCode kFormatMOV = FourCharCodeOf("mov ");
constexpr FourCharCode kFormatAAC = FourCharCodeOf("aac ");
constexpr FourCharCode kFormatAACBookmarkable = FourCharCodeOf("aacb");
constexpr FourCharCode kFormatMPEG4 = FourCharCodeOf("mpg4");

constexpr const char* kMacAudioOutput = "Mac Audio Output";

NSAppleEventDescriptor sourceRecord(const std::string& name, const std::string& uid) {
    auto record = NSAppleEventDescriptor::recordDescriptor();
    record.setDescriptor(NSAppleEventDescriptor::descriptorWithString(name), kSourceName);
    record.setDescriptor(NSAppleEventDescriptor::descriptorWithString(uid), kSourceUID);
    return record;
}

NSAppleEventDescriptor unsignedValue(std::uint32_t value) {
    if (value > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max())) {
        return NSAppleEventDescriptor::descriptorWithDouble(value);
    }
    return NSAppleEventDescriptor::descriptorWithInt32(static_cast<std::int32_t>(value));
}

std::optional<std::string> textField(const NSAppleEventDescriptor& record, AEKeyword key) {
    auto field = record.descriptorForKeyword(key);
    return field ? field->stringValue() : std::nullopt;
}

// How a format code changes the default session; the codes of the sound-settings defaults.
struct FormatChange {
    FourCharCode code;
    const char* fileFormat;
    std::uint32_t settingsKind; // 0: the MP3 settings, no sound-settings defaults
    FourCharCode compression;
    std::optional<bool> bookmarkable;
};

constexpr FormatChange kFormatChanges[] = {
    {kFormatAIFF, "aiff", kSRSettingsKindAIFF, FourCharCodeOf("ima4"), std::nullopt},
    {kFormatMP3, "mp3", 0, 0, std::nullopt},
    {kFormatMOV, "mov", kSRSettingsKindMOV, FourCharCodeOf("mp4a"), std::nullopt},
    {kFormatAAC, "mpeg4", kSRSettingsKindMPEG4, FourCharCodeOf("mp4a"), false},
    {kFormatAACBookmarkable, "mpeg4", kSRSettingsKindMPEG4, FourCharCodeOf("mp4a"), true},
};

void applyFormat(const FormatChange& change, SRSession& session) {
    AudioSettings settings;
    session.getAudioSettings(&settings);
    session.setFileFormat(std::string(change.fileFormat));
    if (change.settingsKind == 0) {
        settings.bitRate = 128;
        settings.encoderQuality = 5;
        settings.encodingType = 0;
        settings.format = 0;
    } else {
        settings.format = change.compression;
        if (change.bookmarkable) {
            session.setBookmarkable(*change.bookmarkable);
        }
        session.setAudioSettings(SRUtils::getQTAtomDefaults(change.settingsKind),
                                 change.fileFormat);
    }
    session.setAudioSettings(settings);
}

const ScriptVocabulary& loadedVocabulary() {
    static const ScriptVocabulary vocabulary = [] {
        std::string error;
        auto loaded = SRLoadScriptVocabulary(&error);
        if (!loaded) {
            std::fprintf(stderr, "scripting vocabulary: %s\n", error.c_str());
            return ScriptVocabulary{};
        }
        return *loaded;
    }();
    return vocabulary;
}

} // namespace

const ScriptVocabulary& SRScriptTarget::scriptVocabulary() const {
    return loadedVocabulary();
}

// ---- commands ----

ScriptReply SRScriptTarget::handleCommand(AEEventClass eventClass, AEEventID eventID,
                                          const std::optional<NSAppleEventDescriptor>& direct) {
    if (eventClass != kSuite) {
        return ScriptReply::failure(errAEEventNotHandled);
    }
    switch (eventID) {
    case kStartRecording:
        return handleRecordScriptCommand(direct);
    case kStopRecording:
        return handleStopScriptCommand();
    case kPauseRecording:
        return handlePauseScriptCommand();
    case kShowController:
        handleShowControllerScriptCommand();
        break;
    case kHideController:
        handleHideControllerScriptCommand();
        break;
    default:
        return ScriptReply::failure(errAEEventNotHandled);
    }
    return ScriptReply::noValue();
}

// A start that fails is an error for the script, with the reason the error log gives; a start
// that waits for its time (a session's pre-processor) is not a failure.
ScriptReply
SRScriptTarget::handleRecordScriptCommand(const std::optional<NSAppleEventDescriptor>& direct) {
    Foundation::Dictionary parameters{{kSRRecordingStartedBy, kSRStartedByAppleScript}};
    if (direct) {
        if (auto location = direct->stringValue()) {
            parameters.set(kSRRecordFilePath, *location);
        }
    }
    if (mStatus.state() != kidl) {
        return ScriptReply::noValue();
    }
    Foundation::Notification notification;
    notification.name = kSR_Record;
    notification.setValue(Foundation::Value(std::move(parameters)));
    mCenter.post(notification);
    if (mRecording && mStatus.state() == kidl && mRecording->startFailure()) {
        return ScriptReply::failure(errAEEventFailed,
                                    "The recording did not start: " + *mRecording->startFailure());
    }
    return ScriptReply::noValue();
}

// Stops a recording that runs or is paused; one being saved is ending already. With nothing
// to stop the script is told so rather than left to believe it stopped something.
ScriptReply SRScriptTarget::handleStopScriptCommand() {
    FourCharCode state = mRecording ? mRecording->currentState() : kidl;
    if (state == krec || state == kpas) {
        mCenter.post(kSR_Stop);
    } else if (state != kcon) {
        return ScriptReply::failure(errAEEventFailed, "Sonarel Pro is not recording.");
    }
    return ScriptReply::noValue();
}

// Pauses a running recording and resumes a paused one, as the controller takes the request.
ScriptReply SRScriptTarget::handlePauseScriptCommand() {
    FourCharCode state = mRecording ? mRecording->currentState() : kidl;
    if (state != krec && state != kpas) {
        return ScriptReply::failure(errAEEventFailed, "Sonarel Pro is not recording.");
    }
    mCenter.post(kSR_Pause);
    return ScriptReply::noValue();
}

void SRScriptTarget::handleShowControllerScriptCommand() {
    if (mControllerWindow) {
        mControllerWindow->showController();
    }
}

void SRScriptTarget::handleHideControllerScriptCommand() {
    if (mControllerWindow) {
        mControllerWindow->hideController();
    }
}

// ---- properties ----

ScriptReply SRScriptTarget::getProperty(FourCharCode property) {
    switch (property) {
    case kAvailableSources:
        return ScriptReply::value(getAvailableSources());
    case kCurrentSource:
        if (auto source = getCurrentSource()) {
            return ScriptReply::value(*source);
        }
        return ScriptReply::noValue();
    case kCurrentFormat:
        if (FourCharCode format = getCurrentFormat()) {
            return ScriptReply::value(NSAppleEventDescriptor::descriptorWithEnumCode(format));
        }
        return ScriptReply::noValue();
    case kSavedPath:
        if (auto path = getSavedPath()) {
            return ScriptReply::value(NSAppleEventDescriptor::descriptorWithString(*path));
        }
        return ScriptReply::noValue();
    case kState:
        return ScriptReply::value(NSAppleEventDescriptor::descriptorWithEnumCode(mStatus.state()));
    case kLeftLevel:
        return ScriptReply::value(
            NSAppleEventDescriptor::descriptorWithDouble(mStatus.leftLevel()));
    case kRightLevel:
        return ScriptReply::value(
            NSAppleEventDescriptor::descriptorWithDouble(mStatus.rightLevel()));
    case kProgress:
        return ScriptReply::value(NSAppleEventDescriptor::descriptorWithDouble(mStatus.progress()));
    case kTimeRecorded:
        return ScriptReply::value(unsignedValue(mStatus.timeRecorded()));
    case kAmountRecorded:
        return ScriptReply::value(unsignedValue(mStatus.amountRecorded()));
    default:
        return ScriptReply::failure(errAENoSuchObject);
    }
}

ScriptReply SRScriptTarget::setProperty(FourCharCode property,
                                        const NSAppleEventDescriptor& value) {
    switch (property) {
    case kCurrentSource:
        if (value.descriptorType() != typeAERecord) {
            return ScriptReply::failure(errAEWrongDataType,
                                        "A source is a record of available sources.");
        }
        setCurrentSource(value);
        return ScriptReply::noValue();
    case kCurrentFormat:
        if (value.descriptorType() != typeEnumerated || !setCurrentFormat(value.enumCodeValue())) {
            return ScriptReply::failure(errAEWrongDataType,
                                        "A format is one of AIFF, MP3, MOV, AAC or AACB.");
        }
        return ScriptReply::noValue();
    case kAvailableSources:
    case kSavedPath:
    case kState:
    case kLeftLevel:
    case kRightLevel:
    case kProgress:
    case kTimeRecorded:
    case kAmountRecorded:
        return ScriptReply::failure(errAEEventNotHandled, "This property cannot be set.");
    default:
        return ScriptReply::failure(errAENoSuchObject);
    }
}

NSAppleEventDescriptor SRScriptTarget::getAvailableSources() const {
    auto list = NSAppleEventDescriptor::listDescriptor();
    std::vector<std::string> names;
    std::vector<std::string> uids;
    UInt32 count = 0;
    if (AI_GetListOfInputDevices(&names, &uids, &count) != 0) {
        return list;
    }
    list.insertDescriptor(sourceRecord(kMacAudioOutput, kMacAudioOutput), 0);
    for (std::size_t i = 0; i < uids.size(); ++i) {
        list.insertDescriptor(sourceRecord(i < names.size() ? names[i] : std::string(), uids[i]),
                              0);
    }
    return list;
}

std::optional<NSAppleEventDescriptor> SRScriptTarget::getCurrentSource() const {
    // While idle the controller still holds the session its input was readied for, which a
    // source set since then has not reached: only a session that runs counts.
    std::shared_ptr<SRSession> session;
    if (mRecording && mRecording->currentState() != kidl) {
        session = mRecording->currentSession();
    }
    if (!session) {
        session = SRSession::defaultSession(mDefaults);
    }
    if (!session) {
        return std::nullopt;
    }
    if (session->recFromMacAudio()) {
        return sourceRecord(kMacAudioOutput, kMacAudioOutput);
    }
    const auto& uid = session->inputDeviceUID();
    if (!uid) {
        return std::nullopt;
    }
    if (*uid == kSRDefaultDevice) {
        return sourceRecord(kSRDefaultDevice, kSRDefaultDevice);
    }
    AudioDeviceID device = 0;
    std::string name;
    if (AI_GetDeviceWithUID(*uid, &device) != 0 || AI_GetDeviceName(device, &name) != 0) {
        return std::nullopt;
    }
    return sourceRecord(name, *uid);
}

void SRScriptTarget::setCurrentSource(const NSAppleEventDescriptor& source) {
    auto name = textField(source, kSourceName);
    auto uid = textField(source, kSourceUID);
    auto session = SRSession::defaultSession(mDefaults);
    if (!session || mStatus.state() != kidl || !uid) {
        return;
    }
    if (*uid == kMacAudioOutput) {
        session->setRecFromMacAudio(true);
        session->setRecFromMicAudio(false);
    } else {
        session->setRecFromMicAudio(true);
        session->setRecFromMacAudio(false);
        session->setInputDeviceName(name.value_or(*uid));
        session->setInputDeviceUID(*uid);
    }
    SRSession::storeDefaultSession(*session, mDefaults);
    mDefaults.synchronize();
}

FourCharCode SRScriptTarget::getCurrentFormat() const {
    auto session = SRSession::defaultSession(mDefaults);
    if (!session || !session->fileFormat()) {
        return 0;
    }
    const std::string& format = *session->fileFormat();
    if (format == "aiff") {
        return kFormatAIFF;
    }
    if (format == "mp3") {
        return kFormatMP3;
    }
    if (format == "mov") {
        return kFormatMOV;
    }
    if (format == "mpeg4") {
        return kFormatMPEG4;
    }
    return 0;
}

bool SRScriptTarget::setCurrentFormat(FourCharCode format) {
    const FormatChange* change =
        std::find_if(std::begin(kFormatChanges), std::end(kFormatChanges),
                     [format](const FormatChange& known) { return known.code == format; });
    // 'mpg4' is a format the scripts read; set, it changes nothing.
    const bool known = change != std::end(kFormatChanges) || format == kFormatMPEG4;
    if (!known) {
        return false;
    }
    auto session = SRSession::defaultSession(mDefaults);
    if (!session) {
        return true;
    }
    if (change != std::end(kFormatChanges)) {
        applyFormat(*change, *session);
    }
    SRSession::storeDefaultSession(*session, mDefaults);
    mDefaults.synchronize();
    mCenter.post(kSRDefaultAudioSettingsChangedName);
    return true;
}

std::optional<std::string> SRScriptTarget::getSavedPath() const {
    if (!mHistory) {
        return std::nullopt;
    }
    auto entry = mHistory->mostRecentEntry();
    if (!entry) {
        return std::nullopt;
    }
    const Foundation::Value* path = entry->find(SR_File_Path);
    if (path == nullptr || path->string() == nullptr) {
        return std::nullopt;
    }
    return *path->string();
}
