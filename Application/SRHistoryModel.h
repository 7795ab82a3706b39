#pragma once
// The history of finished recordings, oldest first: the entries as dictionaries (a file entry
// {SR_File_Path}, or an iTunes track entry {SR_iTunes_Track_DB_ID, SR_iTunes_Track_Name,
// SR_iTunes_Track_Date_Added, SR_iTunes_Track_Size}), each with its icon and two-line
// description. At most kMaxEntries are kept; entries whose file is gone are not taken. They are
// stored under the user default "HistoryEntries" and written to disk at every save. Main thread.

#include "AppKit/AttributedString.h"
#include "AppKit/Image.h"
#include "Foundation/UserDefaults.h"
#include "Foundation/ValueFwd.h"
#include "SRHistoryEnvironment.h"
#include "Utils/SRHistoryKeys.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class SRHistoryModel {
public:
    static constexpr std::size_t kMaxEntries = 100;
    // The most stored entries load looks at, the newest: a list that another program made
    // long costs no more than this.
    static constexpr std::size_t kMaxEntriesRead = 10 * kMaxEntries;

    SRHistoryModel(Foundation::UserDefaults& defaults, SRHistoryEnvironment& environment);
    ~SRHistoryModel();

    // Reads "HistoryEntries" once per run, dropping entries whose files are gone; only the
    // newest stored entries that are kept are looked at, at most kMaxEntriesRead of them.
    void load();
    bool isLoaded() const { return mLoaded; }
    // Stores the entries under "HistoryEntries" and writes the defaults to disk.
    void save();
    // Adds a usable entry at the end (dropping the oldest beyond the limit); false when the
    // entry is of neither kind or its file cannot be read.
    bool addRecordingToHistory(const Foundation::Dictionary* entry);
    void remove(std::size_t index);
    void clear();
    // A track plays in iTunes; a file is shown in the file manager.
    void showInFinder(std::size_t index);
    enum class OpenResult { Opened, FileMissing, NoApplication };
    // A track plays; a file opens in its default application, when it is still there and an
    // application opens its type.
    OpenResult open(std::size_t index);

    std::size_t count() const;
    const Foundation::Dictionary& entryAtIndex(std::size_t index) const;
    const std::vector<Foundation::Dictionary>& entries() const { return mEntries; }
    const AppKit::AttributedString& getDesc(std::size_t index) const {
        return mDescriptions.at(index);
    }
    const std::shared_ptr<AppKit::Image>& getIcon(std::size_t index) const {
        return mIcons.at(index);
    }

    static AppKit::TextAttributes fileNameAttrs();
    static AppKit::TextAttributes dateAttrs();
    // k = bytes / 1024: above 1024, k / 1024 as "#,###.00" and "M"; else k and "k".
    static std::string sizeText(std::uint64_t bytes);
    // The megabytes formatter's text: thousands grouped with ",", two decimals.
    static std::string megabytesText(double value);

private:
    // What the window shows of an entry; none when it is of neither kind or its file cannot
    // be read.
    struct Shown {
        AppKit::AttributedString description;
        std::shared_ptr<AppKit::Image> icon;
    };
    std::optional<Shown> shownEntry(const Foundation::Dictionary& entry) const;
    void append(const Foundation::Dictionary& entry, Shown shown);
    // Drops the oldest entries beyond kMaxEntries.
    void dropOldest();
    static bool isTrack(const Foundation::Dictionary& entry);
    void playTrack(const Foundation::Dictionary& entry);
    std::optional<std::string> resolvedFile(const Foundation::Dictionary& entry) const;

    Foundation::UserDefaults& mDefaults;
    SRHistoryEnvironment& mEnvironment;
    std::vector<Foundation::Dictionary> mEntries;
    std::vector<AppKit::AttributedString> mDescriptions;
    std::vector<std::shared_ptr<AppKit::Image>> mIcons;
    std::shared_ptr<AppKit::Image> miTunesIcon;
    bool mLoaded = false;
};
