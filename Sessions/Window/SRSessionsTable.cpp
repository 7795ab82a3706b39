#include "SRSessionsTable.h"

#include "SessionModel/SRSession.h"
#include "Utils/SRUtilsLists.h"

#include "Foundation/FileManager.h"
#include "Foundation/LocalizedString.h"
#include "Foundation/Log.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Comparator = int (SRSession::*)(const SRSession&) const;

std::optional<Comparator> comparatorFor(const std::string& column) {
    if (column == "DESCRIPTION")
        return &SRSession::compareDesc;
    if (column == "START_TIME")
        return &SRSession::compareDate;
    if (column == "DURATION")
        return &SRSession::compareDuration;
    if (column == "STATUS")
        return &SRSession::compareInputType;
    return std::nullopt;
}

std::vector<std::size_t> ascending(std::vector<std::size_t> rows) {
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

} // namespace

bool SRSessionsTable::deleteSessionFile(const std::string& path) {
    const std::string expanded = Foundation::FileManager::expandTilde(path);
    struct stat info {};
    if (lstat(expanded.c_str(), &info) != 0 || S_ISDIR(info.st_mode))
        return true;
    // A file gone meanwhile is what was asked for; any other failure leaves a session file
    // that comes back at the next launch, so the user hears of it.
    if (unlink(expanded.c_str()) == 0 || errno == ENOENT)
        return true;
    Foundation::logFormat("Could not delete the session file %s: %s", expanded.c_str(),
                          std::strerror(errno));
    return false;
}

SRSessionsTable::TextFont SRSessionsTable::fontFor(TextStyle style) {
    switch (style) {
    case TextStyle::MainLine:
        return {"Helvetica", 15.0f, false};
    case TextStyle::Device:
        return {"Helvetica Bold", 10.0f, true};
    case TextStyle::BottomLine:
        break;
    }
    return {"Helvetica", 10.0f, false};
}

std::vector<SRSessionsTable::StyledRun> SRSessionsTable::cellRuns(std::size_t row,
                                                                  const std::string& column) const {
    const std::vector<StyledRun> error = {{"Error!", TextStyle::BottomLine}};
    const auto& sessions = mFiles.sessions();
    if (row >= sessions.size())
        return error;
    const SRSession& session = *sessions[row];
    if (column == "DESCRIPTION") {
        if (!session.sessionDesc())
            return error;
        std::string device;
        if (session.inputDeviceName() && !session.recFromMacAudio())
            device = *session.inputDeviceName() + " ";
        else if (session.recFromMacAudio())
            device = Foundation::localizedString("Mac Audio Output") + " ";
        std::string bottom;
        const std::string compressor = session.getCompressorName();
        if (!compressor.empty())
            bottom = compressor + " ";
        bottom += session.getSettingsString();
        return {{*session.sessionDesc() + "\n", TextStyle::MainLine},
                {device, TextStyle::Device},
                {bottom, TextStyle::BottomLine}};
    }
    if (column == "START_TIME")
        return {{session.startDate() ? SRUtils::formatDate(*session.startDate())
                                     : Foundation::localizedString("Not Scheduled"),
                 TextStyle::BottomLine}};
    if (column == "DURATION")
        return {{session.endDate() ? SRUtils::formatTimeInterval(session.duration()) : "------",
                 TextStyle::BottomLine}};
    return error;
}

std::string SRSessionsTable::cellText(std::size_t row, const std::string& column) const {
    std::string text;
    for (const StyledRun& run : cellRuns(row, column))
        text += run.text;
    return text;
}

std::optional<std::string> SRSessionsTable::statusImageName(std::size_t row) const {
    const auto& sessions = mFiles.sessions();
    if (row >= sessions.size())
        return std::nullopt;
    const SRSession& session = *sessions[row];
    const bool system = session.recFromMacAudio();
    const bool input = session.recFromMicAudio();
    std::string name = system && input ? "Both Audio" : system ? "Mac Audio" : "Input Audio";
    return session.busy() ? name + " Active" : name;
}

void SRSessionsTable::setEnabled(std::size_t row, bool enabled) {
    auto& sessions = mFiles.sessions();
    if (row >= sessions.size())
        return;
    sessions[row]->setEnabled(enabled);
    const auto all = sessions; // a copy: writing a session may change the list
    for (const auto& session : all)
        mFiles.saveSession(*session);
}

void SRSessionsTable::sortColumn(const std::optional<std::string>& column, bool keep) {
    const std::string key = column.value_or("DESCRIPTION");
    if (mPrevSort && *mPrevSort != key)
        mSortDirection = -1;
    else if (!keep)
        mSortDirection = mSortDirection == -1 ? 1 : -1;

    if (auto comparator = comparatorFor(key)) {
        auto& sessions = mFiles.sessions();
        std::stable_sort(sessions.begin(), sessions.end(), [&](const auto& a, const auto& b) {
            return ((*a).*(*comparator))(*b) < 0;
        });
        if (mSortDirection == 1)
            std::reverse(sessions.begin(), sessions.end());
        mView.reloadTable();
    }
    mPrevSort = column;
}

int SRSessionsTable::sortIndicator(const std::string& column) const {
    return mPrevSort && *mPrevSort == column ? mSortDirection : 0;
}

std::vector<const SRSession*>
SRSessionsTable::selection(const std::vector<std::size_t>& rows) const {
    std::vector<const SRSession*> picked;
    const auto& sessions = mFiles.sessions();
    for (std::size_t row : ascending(rows))
        if (row < sessions.size())
            picked.push_back(sessions[row].get());
    return picked;
}

bool SRSessionsTable::validateMenuItem(int tag, const std::vector<std::size_t>& selectedRows,
                                       bool recordingAudio, const SRSession* entrySession) const {
    const auto picked = selection(selectedRows);
    const bool single = picked.size() == 1;
    const bool any = !picked.empty();
    const bool noneBusy =
        std::none_of(picked.begin(), picked.end(), [](const SRSession* s) { return s->busy(); });
    const bool noneScheduled = std::none_of(picked.begin(), picked.end(), [](const SRSession* s) {
        return s->startDate().has_value();
    });
    switch (tag) {
    case kRecordNowTag:
    case kTimedRecordingTag:
        return single && mRecording.currentState() == kidl && noneBusy;
    case kDeleteTag:
    case kUnscheduleTag:
        return any && noneBusy;
    case kEditTag:
        return single && noneBusy;
    case kCloneTag:
        return any;
    case kScheduleTag:
        return single && noneBusy && noneScheduled;
    case kShareTag:
        return single;
    case kSessionEntryTag:
        return !recordingAudio && entrySession && !entrySession->busy();
    default:
        return true;
    }
}

void SRSessionsTable::removeSessions(const std::vector<std::size_t>& selectedRows) {
    auto& sessions = mFiles.sessions();
    std::size_t removed = 0;
    for (std::size_t row : ascending(selectedRows)) {
        const std::size_t index = row - removed;
        if (index >= sessions.size() || sessions[index]->busy())
            continue;
        const std::shared_ptr<SRSession> session = sessions[index];
        sessions.erase(sessions.begin() + static_cast<std::ptrdiff_t>(index));
        ++removed;
        const auto& path = session->sessionFilePath();
        if (session->eventID() && session->startDate() && path)
            mCalendar.removeEventsWithPath(*path);
        if (path)
            deleteSessionFile(*path);
    }
    mView.reloadTable();
}

void SRSessionsTable::duplicateSessions(const std::vector<std::size_t>& selectedRows) {
    std::vector<std::shared_ptr<SRSession>> copies;
    for (const SRSession* original : selection(selectedRows)) {
        std::shared_ptr<SRSession> copy = original->copy();
        if (!copy)
            continue;
        copy->setDirty(true);
        copy->setStartDate(std::nullopt);
        copy->setEndDate(std::nullopt);
        copy->setSessionID(0);
        copy->setScheduledDate(std::nullopt);
        copy->setScheduledEndDate(std::nullopt);
        copy->setRecurrence(std::nullopt);
        copy->setExcludedDates(nullptr);
        copy->setDesc(original->sessionDesc().value_or("") + " copy");
        // A copy is a new session: it gets its own file, not the original's.
        copy->setSessionFilePath(std::nullopt);
        copies.push_back(std::move(copy));
    }
    for (auto& copy : copies) {
        mFiles.saveSession(*copy);
        mFiles.sessions().push_back(std::move(copy));
    }
    resort();
}
