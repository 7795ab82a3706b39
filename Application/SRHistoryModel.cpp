#include "SRHistoryModel.h"

#include "Foundation/NumberConversion.h"
#include "Foundation/Value.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

namespace {

constexpr const char* kEntriesKey = "HistoryEntries";

// A number of an entry as a 32-bit integer, when it is a finite number that fits one (its
// fraction dropped). Stored entries come from the defaults file and may hold anything.
std::optional<std::int32_t> storedInt32(const Foundation::Value* value) {
    return value ? Foundation::checkedNumber<std::int32_t>(*value) : std::nullopt;
}

} // namespace

SRHistoryModel::SRHistoryModel(Foundation::UserDefaults& defaults,
                               SRHistoryEnvironment& environment)
    : mDefaults(defaults), mEnvironment(environment), miTunesIcon(environment.iTunesIcon()) {}

SRHistoryModel::~SRHistoryModel() = default;

std::size_t SRHistoryModel::count() const {
    return mEntries.size();
}

const Foundation::Dictionary& SRHistoryModel::entryAtIndex(std::size_t index) const {
    return mEntries.at(index);
}

AppKit::TextAttributes SRHistoryModel::fileNameAttrs() {
    return AppKit::TextAttributes{AppKit::Font::boldSystem(12), AppKit::Color::black(), 5};
}

AppKit::TextAttributes SRHistoryModel::dateAttrs() {
    return AppKit::TextAttributes{AppKit::Font::system(10), AppKit::Color{0.2f, 0.2f, 0.2f, 1}, 0};
}

std::string SRHistoryModel::megabytesText(double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.2f", value);
    std::string digits(buffer);
    std::size_t point = digits.find('.');
    std::string whole = digits.substr(0, point);
    std::string grouped;
    for (std::size_t i = 0; i < whole.size(); ++i) {
        if (i > 0 && (whole.size() - i) % 3 == 0) {
            grouped += ',';
        }
        grouped += whole[i];
    }
    if (grouped == "0") {
        grouped.clear(); // the pattern has no required integer digit
    }
    return grouped + digits.substr(point);
}

std::string SRHistoryModel::sizeText(std::uint64_t bytes) {
    std::uint64_t k = bytes / 1024;
    if (k > 1024) {
        return megabytesText(double(k) / 1024.0) + "M";
    }
    return std::to_string(k) + "k";
}

bool SRHistoryModel::isTrack(const Foundation::Dictionary& entry) {
    return entry.contains(SR_iTunes_Track_DB_ID);
}

std::optional<std::string> SRHistoryModel::resolvedFile(const Foundation::Dictionary& entry) const {
    const Foundation::Value* path = entry.find(SR_File_Path);
    if (path == nullptr || path->string() == nullptr || path->string()->empty()) {
        return std::nullopt;
    }
    return mEnvironment.resolvePath(*path->string());
}

std::optional<SRHistoryModel::Shown>
SRHistoryModel::shownEntry(const Foundation::Dictionary& entry) const {
    std::string name;
    std::string date;
    std::uint64_t size = 0;
    std::shared_ptr<AppKit::Image> icon;
    if (isTrack(entry)) {
        if (const auto* v = entry.find(SR_iTunes_Track_Name); v && v->string()) {
            name = *v->string();
        }
        if (const auto* v = entry.find(SR_iTunes_Track_Date_Added); v && v->date()) {
            date = mEnvironment.formatDate(*v->date());
        }
        // The size is read as a 32-bit integer.
        std::int32_t bytes = storedInt32(entry.find(SR_iTunes_Track_Size)).value_or(0);
        size = bytes > 0 ? std::uint64_t(bytes) : 0;
        icon = miTunesIcon;
    } else if (entry.contains(SR_File_Path)) {
        auto resolved = resolvedFile(entry);
        if (!resolved) {
            return std::nullopt;
        }
        auto info = mEnvironment.fileInfo(*resolved);
        icon = info ? mEnvironment.iconForFile(*resolved) : nullptr;
        if (!info || !icon) {
            return std::nullopt;
        }
        name = std::filesystem::path(*resolved).filename().string();
        date = mEnvironment.formatDate(info->creationDate);
        size = info->size;
    } else {
        return std::nullopt;
    }
    AppKit::AttributedString description(name, fileNameAttrs());
    description.append("\n" + date + "\t" + sizeText(size), dateAttrs());
    return Shown{std::move(description), std::move(icon)};
}

void SRHistoryModel::append(const Foundation::Dictionary& entry, Shown shown) {
    mIcons.push_back(std::move(shown.icon));
    mDescriptions.push_back(std::move(shown.description));
    mEntries.push_back(entry);
}

void SRHistoryModel::dropOldest() {
    if (mEntries.size() > kMaxEntries) {
        const auto extra = long(mEntries.size() - kMaxEntries);
        mEntries.erase(mEntries.begin(), mEntries.begin() + extra);
        mDescriptions.erase(mDescriptions.begin(), mDescriptions.begin() + extra);
        mIcons.erase(mIcons.begin(), mIcons.begin() + extra);
    }
}

bool SRHistoryModel::addRecordingToHistory(const Foundation::Dictionary* entry) {
    if (entry == nullptr) {
        return false;
    }
    auto shown = shownEntry(*entry);
    if (!shown) {
        return false;
    }
    append(*entry, std::move(*shown));
    dropOldest();
    return true;
}

void SRHistoryModel::load() {
    if (mLoaded) {
        return;
    }
    mLoaded = true;
    auto stored = mDefaults.arrayForKey(kEntriesKey);
    if (!stored) {
        return;
    }
    // Entries added before the stored ones were read come after them. Of the stored ones only
    // the newest usable ones that still fit are kept, so only those are looked at, newest first:
    // a long stored list costs what is kept, not its length; and no more than kMaxEntriesRead
    // are looked at, however many of them are gone.
    const std::size_t room = kMaxEntries - std::min(kMaxEntries, mEntries.size());
    std::vector<std::pair<const Foundation::Dictionary*, Shown>> kept;
    std::size_t looked = 0;
    for (auto it = stored->rbegin();
         it != stored->rend() && kept.size() < room && looked < kMaxEntriesRead; ++it, ++looked) {
        const Foundation::Dictionary* entry = it->dictionary();
        if (entry == nullptr) {
            continue;
        }
        if (auto shown = shownEntry(*entry)) {
            kept.emplace_back(entry, std::move(*shown));
        }
    }
    std::vector<Foundation::Dictionary> added = std::move(mEntries);
    auto icons = std::move(mIcons);
    auto descriptions = std::move(mDescriptions);
    mEntries.clear();
    mIcons.clear();
    mDescriptions.clear();
    for (auto it = kept.rbegin(); it != kept.rend(); ++it) {
        append(*it->first, std::move(it->second));
    }
    for (std::size_t i = 0; i < added.size(); ++i) {
        append(added[i], Shown{std::move(descriptions[i]), std::move(icons[i])});
    }
    dropOldest();
}

void SRHistoryModel::save() {
    Foundation::Array array;
    array.reserve(mEntries.size());
    for (const auto& entry : mEntries) {
        array.emplace_back(entry);
    }
    mDefaults.setObject(kEntriesKey, Foundation::Value(std::move(array)));
    mDefaults.synchronize();
}

void SRHistoryModel::remove(std::size_t index) {
    if (index >= mEntries.size()) {
        return;
    }
    mEntries.erase(mEntries.begin() + long(index));
    mDescriptions.erase(mDescriptions.begin() + long(index));
    mIcons.erase(mIcons.begin() + long(index));
}

void SRHistoryModel::clear() {
    mEntries.clear();
    mDescriptions.clear();
    mIcons.clear();
}

void SRHistoryModel::playTrack(const Foundation::Dictionary& entry) {
    // A database ID that is no 32-bit integer names no track: nothing plays.
    if (std::optional<std::int32_t> id = storedInt32(entry.find(SR_iTunes_Track_DB_ID))) {
        mEnvironment.playTrack(*id);
    }
}

void SRHistoryModel::showInFinder(std::size_t index) {
    if (index >= mEntries.size()) {
        return;
    }
    const auto& entry = mEntries[index];
    if (isTrack(entry)) {
        playTrack(entry);
        return;
    }
    if (resolvedFile(entry)) {
        mEnvironment.reveal(*entry.find(SR_File_Path)->string());
    }
}

SRHistoryModel::OpenResult SRHistoryModel::open(std::size_t index) {
    if (index >= mEntries.size()) {
        return OpenResult::Opened;
    }
    const auto& entry = mEntries[index];
    if (isTrack(entry)) {
        playTrack(entry);
        return OpenResult::Opened;
    }
    auto resolved = resolvedFile(entry);
    if (!resolved) {
        return OpenResult::FileMissing;
    }
    return mEnvironment.open(*resolved) ? OpenResult::Opened : OpenResult::NoApplication;
}
