#include "SRSavingTab.h"

#include "Foundation/Value.h"
#include "QuickTime/QuickTimeTypes.h"
#include "SRRecentSaveLocations.h"
#include "Utils/SRUtils.h"

#include <algorithm>
#include <cerrno> // program_invocation_short_name
#include <array>

namespace {

constexpr std::array<const char*, 4> kSuffixTypes = {"INCREMENT", "TIME", "DATE AND TIME", "DATE"};
constexpr std::array<const char*, 4> kLocations = {
    SRSavingTab::kLocationFolder, SRSavingTab::kLocationLibrary, SRSavingTab::kLocationIPod,
    SRSavingTab::kLocationDevice};

std::string formatTime(std::time_t now, const char* format) {
    std::tm local{};
    localtime_r(&now, &local);
    char text[64] = {};
    std::strftime(text, sizeof text, format, &local);
    return text;
}

// An AIFF session with uncompressed settings writes .aiff, any compression .aifc.
std::string aiffExtension(const SRSession& session) {
    AudioSettings record;
    SRUtils::getSettings(&record, nullptr, session.audioSettingsForFormat("aiff"));
    const OSType type = record.format;
    return type == 0 || type == FOUR_CHAR("NONE") || type == FOUR_CHAR("raw ") ? "aiff" : "aifc";
}

std::string extension(const SRSession& session) {
    const std::string format = session.fileFormat().value_or("");
    if (format == "aiff")
        return aiffExtension(session);
    if (format == "mpeg4")
        return "m4a";
    return format;
}

} // namespace

SRSavingTab::SRSavingTab(RefreshAll refreshAll, PlayerCount players, Alert alert)
    : mRefreshAll(std::move(refreshAll)), mPlayers(std::move(players)), mAlert(std::move(alert)) {}

int SRSavingTab::suffixTag(const std::optional<std::string>& suffixType) {
    for (std::size_t i = 0; suffixType && i < kSuffixTypes.size(); ++i)
        if (*suffixType == kSuffixTypes[i])
            return int(i);
    return 0;
}

std::string SRSavingTab::suffixTypeForTag(int tag) {
    return tag >= 0 && std::size_t(tag) < kSuffixTypes.size() ? kSuffixTypes[std::size_t(tag)]
                                                              : kSuffixTypes[0];
}

int SRSavingTab::locationIndex(const std::optional<std::string>& location) {
    for (std::size_t i = 0; location && i < kLocations.size(); ++i)
        if (*location == kLocations[i])
            return int(i);
    return -1;
}

std::string SRSavingTab::sampleFileName(const SRSession& session, std::time_t now,
                                        const std::string& appName) {
    std::string name;
    if (session.appNameEnabled())
        name += appName;
    if (session.prefixEnabled())
        name += session.prefix().value_or("");
    const std::string suffix = session.fileSuffixType().value_or("");
    const char* format = suffix == "DATE"            ? "%Y-%m-%d"
                         : suffix == "TIME"          ? "%H.%M.%S"
                         : suffix == "DATE AND TIME" ? "%Y-%m-%d_%H.%M.%S"
                                                     : nullptr;
    if (format != nullptr) {
        // In two steps: GCC 12 at -O3 falsely warns (-Wrestrict) on a literal + a temporary.
        name += name.empty() ? "" : "_";
        name += formatTime(now, format);
    } else {
        name += (name.empty() ? "2" : " 2");
    }
    return name + "." + extension(session);
}

void SRSavingTab::updateLocationMenu(Display& shown) const {
    shown.iPodTitle = mIpodConnected ? "iPod: " + *mIpodConnected : "iPod";
    shown.locationIndex = mSession ? locationIndex(mSession->saveLocation()) : -1;
}

SRSavingTab::Display SRSavingTab::updateSavingTab(std::time_t now) const {
    Display shown;
    updateLocationMenu(shown);
    if (mSession == nullptr)
        return shown;
    shown.suffixTag = suffixTag(mSession->fileSuffixType());
    shown.autoSaveChecked = !mSession->specifyFileName();
    shown.namingControlsEnabled = shown.autoSaveChecked;
    shown.openWithEnabled = mSession->saveLocation().value_or("").empty();
    // A recording started now takes the name of the application in front, this one while the
    // editor is: the sample shows that name, not an example of another. Before the editor's
    // window is up no window may be active yet; the one the user then records from is ours.
    std::string front = SRUtils::frontMostApplicationName();
    if (front.empty())
        front = program_invocation_short_name;
    shown.sample = sampleFileName(*mSession, now, front);
    return shown;
}

void SRSavingTab::appNameBoxClicked(bool checked) {
    if (mSession == nullptr)
        return;
    mSession->setAppNameEnabled(checked);
    mRefreshAll();
}

void SRSavingTab::prefixBoxClicked(bool checked) {
    if (mSession == nullptr)
        return;
    mSession->setPrefixEnabled(checked);
    mRefreshAll();
}

void SRSavingTab::updatePrefix(const std::string& text) {
    if (mSession != nullptr)
        mSession->setPrefix(text);
}

void SRSavingTab::changeSuffix(int tag) {
    if (mSession == nullptr)
        return;
    mSession->setFileSuffixType(suffixTypeForTag(tag));
    mRefreshAll();
}

void SRSavingTab::changeSpecifySaveFile(bool autoSaveChecked) {
    if (mSession == nullptr)
        return;
    mSession->setSpecifyFileName(!autoSaveChecked);
    mRefreshAll();
}

bool SRSavingTab::changeSaveLocation(int index) {
    if (mSession == nullptr || index < 0 || std::size_t(index) >= kLocations.size())
        return false;
    const std::string chosen = kLocations[std::size_t(index)];
    const bool refused = chosen == kLocationDevice && (!mPlayers || mPlayers() == 0);
    if (refused) {
        if (mAlert)
            mAlert();
    } else {
        mSession->setSaveLocation(chosen);
        mSession->setPlaylist(std::string());
    }
    mRefreshAll();
    return !refused;
}

void SRSavingTab::changeSaveFilePath(const std::string& folder) {
    if (mSession != nullptr)
        mSession->setSaveFilePath(folder);
}

void SRSavingTab::rememberSaveLocation(Foundation::UserDefaults& defaults,
                                       const std::string& path) {
    Foundation::Array recent =
        defaults.arrayForKey(kSRRecentSaveLocations).value_or(Foundation::Array{});
    std::erase_if(recent, [&](const Foundation::Value& v) {
        return v.string() != nullptr && *v.string() == path;
    });
    recent.emplace_back(path);
    while (recent.size() > kMaxRecentSaveLocations)
        recent.erase(recent.begin());
    defaults.setObject(kSRRecentSaveLocations, Foundation::Value(std::move(recent)));
}
