#include "SRHistoryEnvironment.h"

#include "AppKit/Workspace.h"
#include "Carbon/LaunchServices.h"
#include "Foundation/Calendar.h"
#include "Foundation/FileManager.h"
#include "Foundation/LocalizedString.h"
#include "Foundation/Log.h"
#include "Foundation/NumberConversion.h"
#include "Foundation/UserDefaults.h"
#include "Utils/SRUtilsLists.h"
#include "Utils/SRiTunesCommands.h"

#include <QDateTime>
#include <QLocale>
#include <climits>
#include <filesystem>

std::optional<std::string> SRHistoryEnvironment::resolvePath(const std::string& path) {
    std::string expanded = Foundation::FileManager::expandTilde(path);
    std::error_code ec;
    auto parent = std::filesystem::canonical(std::filesystem::path(expanded).parent_path(), ec);
    if (ec) {
        return std::nullopt;
    }
    auto resolved = parent / std::filesystem::path(expanded).filename();
    // A final link leads to its target, as an alias would.
    auto target = std::filesystem::canonical(resolved, ec);
    if (ec) {
        return std::nullopt;
    }
    return target.string();
}

std::optional<SRHistoryFileInfo> SRHistoryEnvironment::fileInfo(const std::string& resolvedPath) {
    auto attributes = Foundation::FileManager::attributesOfItem(resolvedPath, false);
    if (!attributes) {
        return std::nullopt;
    }
    return SRHistoryFileInfo{attributes->creationDate, attributes->size};
}

std::shared_ptr<AppKit::Image> SRHistoryEnvironment::iconForFile(const std::string& resolvedPath) {
    return AppKit::Workspace::iconForFile(resolvedPath);
}

std::shared_ptr<AppKit::Image> SRHistoryEnvironment::iTunesIcon() {
    return AppKit::Image::named("NSApplicationIcon");
}

// The user's own short date-and-time format when the settings hold one, else the short date
// and time of the user's locale.
std::string SRHistoryEnvironment::formatDate(Foundation::Date date) {
    // A stored date no calendar can place (1e300 seconds) is shown as unknown.
    if (Foundation::Calendar::format(date, "%Y").empty()) {
        return Foundation::localizedString("unknown date");
    }
    if (Foundation::UserDefaults::standard().stringForKey(SRUtils::kShortTimeDateFormatKey)) {
        return Foundation::Calendar::format(date, SRUtils::shortDateTimeFormat());
    }
    const auto seconds = Foundation::checkedNumber<qint64>(date.unixTime());
    const QDateTime when = QDateTime::fromSecsSinceEpoch(seconds.value_or(0));
    return QLocale::system().toString(when, QLocale::ShortFormat).toStdString();
}

void SRHistoryEnvironment::reveal(const std::string& path) {
    AppKit::Workspace::selectFile(path);
}

bool SRHistoryEnvironment::open(const std::string& resolvedPath) {
    // Asked of the desktop's own table and launched from here, so that a type no application
    // opens is known here instead of ending in a helper's message nobody sees.
    return LaunchServices::openURLs({LaunchServices::fileURLFromPath(resolvedPath)}, {})
        .has_value();
}

void SRHistoryEnvironment::playTrack(std::int64_t databaseID) {
    if (databaseID > 0 && databaseID <= INT32_MAX) {
        SRiTunesCommands().playTrackWithID(std::uint32_t(databaseID));
    }
}

SRHistoryEnvironment& SRHistoryEnvironment::desktop() {
    static SRHistoryEnvironment environment;
    return environment;
}
