#include "RecordAction/RecordAction.h"

#include "AppleScript/CompiledScripts.h"
#include "AudioInputTool/AudioInputUtils.h"
#include "Automator/AMActionError.h"
#include "Carbon/CFString.h"
#include "Foundation/FileManager.h"
#include "Foundation/Log.h"
#include "Foundation/RunLoop.h"
#include "Foundation/Value.h"
#include "RecordAction/RecordActionScripts.h"
#include "core/stddebug.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

namespace {

// The source path the action's failure reports name.
constexpr const char* kDebugFile = "RecordAction/RecordAction";

// The first items of the source menu are the action's own: the system audio, the default
// input device and a separator; the devices follow.
constexpr int kFixedSourceItems = 3;

constexpr double kDefaultDuration = 3600.0;

std::string stringParameter(const Foundation::Dictionary& parameters, const char* key,
                            const char* fallback) {
    const Foundation::Value* value = parameters.find(key);
    return value && value->string() ? *value->string() : fallback;
}

void sleepFor(double seconds) {
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

// The script's error dictionary as a host shows it: always with a message.
Foundation::Dictionary withMessage(Foundation::Dictionary error, const char* fallback) {
    const Foundation::Value* message = error.find(Automator::kAMErrorMessageKey);
    if (!message || !message->string() || message->string()->empty()) {
        error.set(Automator::kAMErrorMessageKey, Foundation::Value(fallback));
    }
    return error;
}

std::optional<Foundation::Date> fileCreationDate(const std::string& path) {
    auto attributes = Foundation::FileManager::attributesOfItem(path, true);
    if (!attributes) {
        return std::nullopt;
    }
    return attributes->creationDate;
}

} // namespace

std::optional<NSAppleEventDescriptor> RARunScript(NSAppleScript& script,
                                                  Foundation::Dictionary* errorInfo) {
    Foundation::Dictionary errors;
    auto result = script.executeAndReturnError(&errors);
    if (!result) {
        Foundation::logFormat("script errors: %s", Foundation::Value(errors).description().c_str());
        if (errorInfo) {
            *errorInfo = withMessage(std::move(errors), "The script failed.");
        }
    }
    return result;
}

RecordAction::RecordAction()
    : mPause(sleepFor), mCreationDateOf(fileCreationDate),
      mListInputDevices(AI_GetListOfInputDevices) {
    // What the view's design gives the menus before the action fills them in.
    mDevicePopUp.items = {{kMacAudioOutputSource, ""}, {kDefaultInputDeviceSource, ""}, {"", ""}};
    mFormatPoup.items = {{"AAC", ""},
                         {"AAC (bookmarkable)", ""},
                         {"AIFF", ""},
                         {"MP3", ""},
                         {"QuickTime Movie", ""}};
}

RecordAction::~RecordAction() = default;

Foundation::Dictionary RecordAction::defaultParameters() const {
    return {{kRecordSourceKey, Foundation::Value(kMacAudioOutputSource)},
            {kRecordFormatKey, Foundation::Value("AIFF")},
            {kSavePathKey, Foundation::Value("~")},
            {kRecordDurationKey, Foundation::Value(kDefaultDuration)}};
}

void RecordAction::awakeFromNib() {
    mTimeView.setTarget(this);
    mTimeView.setAction([this](SRTimeView& sender) { durationChanged(sender); });
    setInitialValues();
    updateAudioDeviceMenu();
    updateFormatMenu();
    updateTimeView();
}

// ---- parameters ----

std::string RecordAction::source() const {
    return stringParameter(parameters(), kRecordSourceKey, kMacAudioOutputSource);
}

void RecordAction::setSource(const std::string& source) {
    Foundation::logFormat("setSource: %s", source.c_str());
    parameters().set(kRecordSourceKey, Foundation::Value(source));
}

std::string RecordAction::format() const {
    return stringParameter(parameters(), kRecordFormatKey, "AIFF");
}

void RecordAction::setFormat(const std::string& format) {
    Foundation::logFormat("setFormat:%s", format.c_str());
    parameters().set(kRecordFormatKey, Foundation::Value(format));
}

std::string RecordAction::saveLocation() const {
    std::string location = stringParameter(parameters(), kSavePathKey, "~");
    Foundation::logFormat("saveLocation: %s", location.c_str());
    return location;
}

std::string RecordAction::saveLocationText() const {
    return stringParameter(parameters(), kSavePathKey, "");
}

void RecordAction::setSaveLocation(const std::string& location) {
    Foundation::logFormat("setSaveLocation: %s", location.c_str());
    parameters().set(kSavePathKey, Foundation::Value(location));
}

double RecordAction::duration() const {
    const Foundation::Value* value = parameters().find(kRecordDurationKey);
    auto seconds = value ? value->number() : std::nullopt;
    return seconds && std::isfinite(*seconds) ? *seconds : kDefaultDuration;
}

void RecordAction::setDuration(double seconds) {
    parameters().set(kRecordDurationKey, Foundation::Value(float(seconds)));
}

std::string RecordAction::sourceUID() const {
    const std::string chosen = source();
    if (chosen != kDefaultInputDeviceSource) {
        return chosen;
    }
    AudioDeviceID device = 0;
    if (OSStatus status = AI_GetDefaultDevice(&device); status != noErr) {
        Debug("AI_GetDefaultDevice", status, kDebugFile, "146", 1, 0);
        return chosen;
    }
    CFStringRef uid = nullptr;
    UInt32 size = sizeof uid;
    if (OSStatus status =
            AudioDeviceGetProperty(device, 0, false, kAudioDevicePropertyDeviceUID, &size, &uid);
        status != noErr || !uid) {
        Debug("AudioDeviceGetProperty", status, kDebugFile, "152", 1, 0);
        return chosen;
    }
    const char* text = CFStringGetCStringPtr(uid, kCFStringEncodingUTF8);
    std::string result = text ? text : chosen;
    CFRelease(uid);
    return result;
}

// ---- set-up ----

void RecordAction::setInitialValues() {
    for (const auto& [key, value] : defaultParameters()) {
        if (!parameters().contains(key)) {
            parameters().set(key, value);
        }
    }
}

void RecordAction::updateAudioDeviceMenu() {
    if (mDevicePopUp.numberOfItems() > kFixedSourceItems) {
        mDevicePopUp.items.resize(kFixedSourceItems);
        mDevicePopUp.selected = std::min(mDevicePopUp.selected, kFixedSourceItems - 1);
    }
    // The two fixed sources mean themselves whether or not the devices can be listed, so that
    // choosing one never stores an empty source.
    mDevicePopUp.items[0].representedObject = kMacAudioOutputSource;
    mDevicePopUp.items[1].representedObject = kDefaultInputDeviceSource;
    std::vector<std::string> names, uids;
    UInt32 count = 0;
    if (OSStatus status = mListInputDevices(&names, &uids, &count); status != noErr) {
        Debug("AI_GetListOfInputDevices", status, kDebugFile, "29", 1, 0);
    } else if (names.size() == count && uids.size() == count) {
        for (UInt32 index = 0; index < count; ++index) {
            mDevicePopUp.items.push_back({names[index], uids[index]});
        }
    }
    mDevicePopUp.selectItemWithRepresentedObject(source());
}

void RecordAction::updateFormatMenu() {
    static const char* const kFormats[] = {"AAC", "AACB", "AIFF", "MP3", "MOV"};
    for (std::size_t index = 0; index < std::size(kFormats); ++index) {
        if (index < mFormatPoup.items.size()) {
            mFormatPoup.items[index].representedObject = kFormats[index];
        }
    }
    const std::string chosen = format();
    Foundation::logFormat("format: %s", chosen.c_str());
    mFormatPoup.selectItemWithRepresentedObject(chosen);
}

void RecordAction::updateTimeView() {
    mTimeView.showDurationView();
    mTimeView.setDuration(duration());
}

void RecordAction::changeFormat() {
    Foundation::log("changeFormat:");
    setFormat(mFormatPoup.selectedRepresentedObject());
}

void RecordAction::changeSource() {
    setSource(mDevicePopUp.selectedRepresentedObject());
}

void RecordAction::durationChanged(SRTimeView& sender) {
    setDuration(sender.duration());
}

// ---- scripts ----

std::optional<std::string> RecordAction::startScriptSource() const {
    auto script = RAStartScriptSource(sourceUID(), format(), saveLocation());
    Foundation::logFormat("startScriptSource: %s", script ? script->c_str() : "(none)");
    return script;
}

std::string RecordAction::stopScriptSource() const {
    std::string script = RAStopScriptSource();
    Foundation::logFormat("stopScriptSource: %s", script.c_str());
    return script;
}

std::optional<std::string> RecordAction::getSavedPath() const {
    auto script = NSAppleScript::scriptWithSource(RASavedPathScriptSource());
    Foundation::Dictionary errors;
    auto result = script->executeAndReturnError(&errors);
    return result ? result->stringValue() : std::nullopt;
}

bool RecordAction::applicationIsIdle(Foundation::Dictionary* errorInfo) const {
    auto script = NSAppleScript::scriptWithSource(RAStateScriptSource());
    auto state = RARunScript(*script, errorInfo);
    if (!state) {
        return false;
    }
    if (state->descriptorType() != typeEnumerated ||
        state->enumCodeValue() != FourCharCodeOf("kidl")) {
        // Starting now would stop someone else's recording and hand on its file.
        *errorInfo = Automator::AMMakeError(
            "Sonarel Pro is busy with another recording; nothing was recorded.");
        return false;
    }
    return true;
}

// ---- the run ----

Foundation::Array RecordAction::runWithInput(const Foundation::Array&, Automator::AMBundleAction*,
                                             Foundation::Dictionary* errorInfo) {
    Foundation::Dictionary error;
    const Foundation::Date startDate(Foundation::Date::now().timeIntervalSinceReferenceDate() -
                                     1.0);
    const double seconds = duration();
    std::optional<std::string> path;
    auto startSource = startScriptSource();
    if (!startSource) {
        error = Automator::AMMakeError("The recording format \"" + format() +
                                       "\" is not one of AAC, AACB, AIFF, MP3 or MOV.");
    } else if (applicationIsIdle(&error)) {
        auto startScript = NSAppleScript::scriptWithSource(*startSource);
        auto stopScript = NSAppleScript::scriptWithSource(stopScriptSource());
        if (RARunScript(*startScript, &error)) {
            waitForStop(seconds);
            if (RARunScript(*stopScript, &error)) {
                path = waitForSavedPath(startDate, std::max(seconds, 0.0) + kSavedPathGraceSeconds,
                                        &error);
            } else {
                // A recording that ended by itself (a full disk) was not there to stop; its
                // file is still handed on.
                Foundation::Dictionary unused;
                path = waitForSavedPath(startDate, 0, &unused);
            }
        }
    }
    releaseStopTimer();
    if (!path) {
        if (errorInfo) {
            *errorInfo = std::move(error);
        }
        return {};
    }
    return Foundation::Array{Foundation::Value(*path)};
}

void RecordAction::waitForStop(double seconds) {
    Foundation::logFormat(
        "stopDate: %s",
        Foundation::Date(Foundation::Date::now().timeIntervalSinceReferenceDate() + seconds)
            .description()
            .c_str());
    // Waiting before the timer exists, so that a timer that fires at once still ends the wait.
    mLock.lock();
    mStopState = 1;
    mLock.unlock();
    Foundation::performOnMainThread([this, seconds] { createStopTimerOnMainThread(seconds); },
                                    true);
    Foundation::log("waiting for stop");
    mLock.lock();
    while (mStopState != 0) {
        mLock.wait();
    }
    mLock.unlock();
}

std::optional<std::string> RecordAction::waitForSavedPath(Foundation::Date startDate, double bound,
                                                          Foundation::Dictionary* errorInfo) const {
    const Foundation::Date deadline(Foundation::Date::now().timeIntervalSinceReferenceDate() +
                                    bound);
    for (;;) {
        auto path = getSavedPath();
        Foundation::logFormat("savedPath: %s", path ? path->c_str() : "(null)");
        if (path && isNewEnough(*path, startDate)) {
            return path;
        }
        if (Foundation::Date::now() >= deadline) {
            char seconds[32];
            std::snprintf(seconds, sizeof seconds, "%g", bound);
            *errorInfo = Automator::AMMakeError(
                std::string("No new recording was saved by Sonarel Pro within ") + seconds +
                " seconds after the recording was stopped.");
            return std::nullopt;
        }
        mPause(1.0);
    }
}

// A file whose creation date cannot be read counts as new enough.
bool RecordAction::isNewEnough(const std::string& path, Foundation::Date date) const {
    auto created = mCreationDateOf(path);
    if (!created) {
        return true;
    }
    Foundation::logFormat("creationDate: %s", created->description().c_str());
    return *created >= date;
}

void RecordAction::createStopTimerOnMainThread(double seconds) {
    mStopTimer = Foundation::RunLoop::main().scheduleTimer(
        seconds, false, Foundation::RunLoopMode::Default | Foundation::RunLoopMode::ModalPanel,
        [this](Foundation::Timer&) { stopRecording(); });
}

void RecordAction::stopRecording() {
    Foundation::log("stopRecording:");
    mLock.lock();
    mStopState = 0;
    mLock.signal();
    mLock.unlock();
}

void RecordAction::releaseStopTimer() {
    Foundation::performOnMainThread(
        [this] {
            if (mStopTimer) {
                mStopTimer->invalidate();
                mStopTimer.reset();
            }
        },
        true);
}
