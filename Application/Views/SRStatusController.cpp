#include "SRStatusController.h"

#include "AppKit/Application.h"
#include "Foundation/LocalizedString.h"
#include "Foundation/UserDefaults.h"
#include "MediaLibrary/MusicLibraryApp.h"
#include "SRViewNotifications.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

const SRScrollSpecs kStandard[4] = {
    {0.5f, 0.5f, 10.0f}, {3.0f, 3.0f, 10.0f}, {0.5f, 0.5f, 0.2f}, {0.5f, 0.5f, 0.2f}};
const SRScrollSpecs kSettings[4] = {
    {0.5f, 0.5f, 10.0f}, {3.0f, 3.0f, 10.0f}, {0.5f, 2.0f, 0.2f}, {0.5f, 0.5f, 0.2f}};
constexpr float kForever = 100000000.0f;
const SRScrollSpecs kFixed[4] = {{kForever, kForever, 10.0f},
                                 {kForever, kForever, 10.0f},
                                 {kForever, kForever, 0.2f},
                                 {kForever, kForever, 0.2f}};

std::shared_ptr<SRMessageSpecs> makeMessage(const std::string& text,
                                            std::shared_ptr<const SRTextAttributes> attributes,
                                            const SRScrollSpecs (&specs)[4]) {
    return SRMessageSpecs::messageSpecsWithString(text, std::move(attributes), specs[0], specs[1],
                                                  specs[2], specs[3]);
}

// The smallest size a text of the display is shrunk to so that it fits.
constexpr float kSmallestFittedPointSize = 8.0f;

// The message of a text, in a smaller size of its face when it is wider than room: a text
// cut at the display's edge, or running into the next one as they cycle, reads as another.
std::shared_ptr<SRMessageSpecs> fittedMessage(const std::string& text,
                                              std::shared_ptr<const SRTextAttributes> attributes,
                                              const SRScrollSpecs (&specs)[4], float room) {
    auto message = makeMessage(text, attributes, specs);
    const float width = message->size().width;
    if (width <= room || room <= 0) {
        return message;
    }
    auto smaller = std::make_shared<SRTextAttributes>(*attributes);
    float& size = smaller->font.pointSize;
    size = std::max(kSmallestFittedPointSize, std::floor(size * room / width));
    message = makeMessage(text, smaller, specs);
    while (message->size().width > room && size > kSmallestFittedPointSize) {
        size -= 0.5f;
        message = makeMessage(text, smaller, specs);
    }
    return message;
}

std::shared_ptr<const SRTextAttributes> attributesWithAlpha(float alpha) {
    auto attributes = std::make_shared<SRTextAttributes>();
    attributes->font = AppKit::Font::named("Lucida Grande", 11, false);
    attributes->color = AppKit::Color{0, 0, 0, alpha};
    return attributes;
}

std::string trimBlanks(const std::string& text) {
    std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) {
        return {};
    }
    std::size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

std::string formatStation(float station, const char* format) {
    char text[32];
    std::snprintf(text, sizeof text, format, double(station));
    return text;
}

} // namespace

SRStatusController::SRStatusController(SRStatusCycle& indicator, SRStatusEnvironment environment)
    : indicator_(indicator), env_(std::move(environment)) {}

std::shared_ptr<const SRTextAttributes> SRStatusController::defaultAttributes() {
    return attributesWithAlpha(0.3f);
}

std::shared_ptr<const SRTextAttributes> SRStatusController::recordingAttributes() {
    return attributesWithAlpha(1.0f);
}

std::string SRStatusController::localized(const std::string& key) const {
    return env_.localized ? env_.localized(key) : Foundation::localizedString(key);
}

bool SRStatusController::animateSetting() const {
    return env_.animateStatus ? env_.animateStatus()
                              : Foundation::UserDefaults::standard().boolForKey(kSRAnimateStatus);
}

void SRStatusController::awakeFromNib() {
    recordingMessage_.clear();
    amountMessage_.clear();
    setIdleState();
    launchObserver_ = Foundation::NotificationCenter::defaultCenter().addObserver(
        AppKit::kApplicationDidFinishLaunchingNotification, nullptr,
        [this](const Foundation::Notification&) { finishedLaunching(); });
}

void SRStatusController::finishedLaunching() {
    defaultsObserver_ = Foundation::NotificationCenter::defaultCenter().addObserver(
        kSRDefaultAudioSettingsChangedName, nullptr,
        [this](const Foundation::Notification&) { defaultsUpdated(); });
    bool firstRun = env_.isFirstRun && env_.isFirstRun();
    indicator_.setAnimationEnabled(firstRun || animateSetting());
}

void SRStatusController::defaultsUpdated() {
    indicator_.setAnimationEnabled(animateSetting());
    setIdleState();
}

void SRStatusController::stopCycle() {
    indicator_.setAnimate(false, 0, SRStatusCycle::kNone, SRStatusCycle::kNone);
}

void SRStatusController::showCycling(std::shared_ptr<SRMessageGroup> group) {
    indicator_.setShowProgressBar(false);
    stopCycle();
    indicator_.setGroup(std::move(group));
    indicator_.setAnimate(true, 0, SRStatusCycle::kDirectionUp, SRStatusCycle::kFadeUp);
    if (!indicator_.animationEnabled()) {
        indicator_.update();
    }
}

void SRStatusController::setIdleState() {
    showCycling(idleGroup());
}

void SRStatusController::setPendingState() {
    showCycling(pendingSessionGroup());
}

void SRStatusController::setPausedState() {
    showCycling(pausedGroup());
}

void SRStatusController::setRecordingState() {
    stopCycle();
    indicator_.showJustifiedWithGroup(recordingGroup());
}

void SRStatusController::setSavingState() {
    stopCycle();
    indicator_.setGroup(savingGroup());
    indicator_.setShowProgressBar(true);
    indicator_.setProgress(0.0f);
}

void SRStatusController::setRecordingMessage(const std::string& time, const std::string& amount) {
    recordingMessage_ = time;
    amountMessage_ = amount;
    const auto& group = indicator_.getGroup();
    if (group && group->size() >= 2) {
        // Texts already shown are not laid out and drawn again: the update comes every second
        // whether or not what it tells has moved on.
        if ((*group)[0]->message() == time && (*group)[1]->message() == amount) {
            return;
        }
        (*group)[0]->setMessage(time);
        (*group)[1]->setMessage(amount);
    }
    indicator_.update();
    indicator_.recenter();
    indicator_.forceUpdate();
}

std::string SRStatusController::destinationText(const SRStatusSessionInfo& session) const {
    const std::string& where = session.saveLocation;
    bool hasPlaylist = session.playlist && !session.playlist->empty();
    if (where.empty()) {
        return localized("Hard Drive");
    }
    if (where == MediaLibrary::kSourceIPod) {
        if (hasPlaylist) {
            return "iPod:" + *session.playlist;
        }
        return "iPod:" + (env_.connectedIPod ? env_.connectedIPod() : std::string());
    }
    std::string text;
    if (where == MediaLibrary::kSourceLibrary) {
        text = MediaLibrary::kApplicationName;
    } else if (where == MediaLibrary::kSourceDevice) {
        text = localized("mp3 player");
    } else {
        text = where;
    }
    if (hasPlaylist) {
        text += ": " + *session.playlist;
    }
    return text;
}

std::vector<std::string>
SRStatusController::idleTexts(const std::optional<SRStatusSessionInfo>& session) const {
    if (!session) {
        return {std::string(), std::string(), std::string()};
    }
    std::vector<std::string> texts;
    if (session->recFromMacAudio) {
        texts.push_back(
            localized(session->recFromMicAudio ? "Mac Audio & Microphone" : "Mac Audio"));
    }
    if (session->recFromMicAudio) {
        std::string device = trimBlanks(session->inputDeviceName);
        if (env_.isRadio && env_.isRadio(session->inputDeviceUID)) {
            device += ": ";
            device += session->band == 1 ? formatStation(session->station, "%.1f") + " FM"
                                         : formatStation(session->station, "%.0f") + " AM";
        }
        texts.push_back(device);
    }
    texts.push_back(destinationText(*session));
    const std::string& format = session->fileFormat;
    if (format == "mov") {
        texts.push_back(localized("QuickTime Movie"));
    } else if (format == "mpeg4") {
        texts.push_back("MPEG-4 (AAC)");
    } else if (format == "aiff") {
        texts.push_back("AIFF");
    } else if (format == "mp3") {
        texts.push_back("mp3");
    } else {
        texts.push_back(std::string());
    }
    if (format == "mov" || format == "aiff") {
        texts.push_back(session->compressorName);
    }
    texts.push_back(session->settingsString);
    return texts;
}

float SRStatusController::room() const {
    return indicator_.bounds().width - 2.0f * SRStatusCycle::kLeftMargin;
}

std::shared_ptr<SRMessageGroup> SRStatusController::idleGroup() const {
    std::vector<std::string> texts =
        idleTexts(env_.defaultSession ? env_.defaultSession() : std::nullopt);
    auto group = std::make_shared<SRMessageGroup>();
    auto attributes = defaultAttributes();
    for (std::size_t i = 0; i < texts.size(); ++i) {
        bool settings = i + 1 == texts.size();
        group->push_back(fittedMessage(texts[i], attributes, settings ? kSettings : kStandard,
                                       room()));
    }
    return group;
}

std::shared_ptr<SRMessageGroup> SRStatusController::pendingSessionGroup() const {
    auto attributes = defaultAttributes();
    std::string text = localized("Session Pending");
    return std::make_shared<SRMessageGroup>(SRMessageGroup{
        makeMessage(text, attributes, kStandard), makeMessage(text, attributes, kStandard)});
}

std::shared_ptr<SRMessageGroup> SRStatusController::recordingGroup() const {
    auto attributes = recordingAttributes();
    return std::make_shared<SRMessageGroup>(
        SRMessageGroup{makeMessage(recordingMessage_, attributes, kFixed),
                       makeMessage(amountMessage_, attributes, kFixed)});
}

std::shared_ptr<SRMessageGroup> SRStatusController::pausedGroup() const {
    return std::make_shared<SRMessageGroup>(SRMessageGroup{
        makeMessage(localized("\xE2\x80\xA2 paused \xE2\x80\xA2"), recordingAttributes(), kFixed)});
}

std::shared_ptr<SRMessageGroup> SRStatusController::savingGroup() const {
    return std::make_shared<SRMessageGroup>(
        SRMessageGroup{makeMessage(std::string(), defaultAttributes(), kFixed)});
}
