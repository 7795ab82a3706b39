#pragma once
// The sessions table's own rules, apart from its view: sorting by a column (with the remembered
// column and direction), which menu items the selection enables, and the delete and clone
// actions on the selected rows. Rows are the loaded sessions of the session files in table
// order. Main thread.

#include "SRSessionsCalendar.h"
#include "SRSessionsRecording.h"
#include "SRSessionsView.h"

#include "Sessions/Files/SRSessionFiles.h"

#include <optional>
#include <string>
#include <vector>

class SRSessionsTable {
public:
    // Menu item tags that validateMenuItem knows.
    enum : int {
        kRecordNowTag = 900,
        kNewTag = 901,
        kDeleteTag = 902,
        kEditTag = 903,
        kCloneTag = 904,
        kScheduleTag = 905,
        kUnscheduleTag = 906,
        kShareTag = 907,
        kTimedRecordingTag = 908,
        kSessionEntryTag = 10000,
    };

    // The styles of the cells' text: the description's main line, the device part and the
    // bottom line (the rest of the second line, the start time and the duration).
    enum class TextStyle { MainLine, Device, BottomLine };
    struct StyledRun {
        std::string text;
        TextStyle style;
        bool operator==(const StyledRun&) const = default;
    };
    // A font by family; the view falls back to the system font (bold for the device part) of
    // the same size when the family is missing.
    struct TextFont {
        const char* family;
        float pointSize;
        bool bold;
    };
    static TextFont fontFor(TextStyle style);

    // The parts are not owned and outlive the table.
    SRSessionsTable(SRSessionFiles& files, SRSessionsCalendar& calendar,
                    SRSessionsRecording& recording, SRSessionsView& view)
        : mFiles(files), mCalendar(calendar), mRecording(recording), mView(view) {}

    // The rows: the loaded sessions in table order.
    SRSessionFiles::SessionList& sessions() const { return mFiles.sessions(); }

    // The styled text of a cell: DESCRIPTION in three runs (the description and a line feed;
    // the device or "Mac Audio Output"; the compressor and its settings), START_TIME and
    // DURATION in one run; "Error!" for a missing row or another column.
    std::vector<StyledRun> cellRuns(std::size_t row, const std::string& column) const;
    // The plain text of the cell's runs.
    std::string cellText(std::size_t row, const std::string& column) const;
    // The STATUS image's name: "Both Audio", "Mac Audio" or "Input Audio", with " Active"
    // while the session is busy; none for a missing row.
    std::optional<std::string> statusImageName(std::size_t row) const;
    // The ENABLED check box was clicked: the session takes the value and every session is
    // written.
    void setEnabled(std::size_t row, bool enabled);

    // Sorts by the column (none: "DESCRIPTION"). A new column sorts ascending; the same column
    // keeps its direction when keep is set, else toggles it. ENABLED sorts nothing.
    void sortColumn(const std::optional<std::string>& column, bool keep);
    // Re-applies the remembered column and direction after a change.
    void resort() { sortColumn(mPrevSort, true); }
    // -1 ascending, 1 descending, 0 no indicator, for the column's header.
    int sortIndicator(const std::string& column) const;
    int sortDirection() const { return mSortDirection; }
    const std::optional<std::string>& previousSort() const { return mPrevSort; }

    // Whether the item with the tag is enabled for the selected rows. For a session entry the
    // represented session is passed; recordingAudio follows the recording notifications.
    bool validateMenuItem(int tag, const std::vector<std::size_t>& selectedRows,
                          bool recordingAudio, const SRSession* entrySession = nullptr) const;

    // Takes the selected sessions that are not busy out of the table, removes their calendar
    // events when they are scheduled, and deletes their files.
    void removeSessions(const std::vector<std::size_t>& selectedRows);
    // Deletes a session file (tilde expanded) unless nothing or a folder is there. False, with
    // the path and the reason on the console, when the file could not be deleted.
    static bool deleteSessionFile(const std::string& path);
    // Appends an unscheduled copy of each selected session, described "<description> copy",
    // written to a new file.
    void duplicateSessions(const std::vector<std::size_t>& selectedRows);

private:
    std::vector<const SRSession*> selection(const std::vector<std::size_t>& rows) const;

    SRSessionFiles& mFiles;
    SRSessionsCalendar& mCalendar;
    SRSessionsRecording& mRecording;
    SRSessionsView& mView;
    int mSortDirection = 0;
    std::optional<std::string> mPrevSort;
};
