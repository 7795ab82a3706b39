// The sessions window's actions on the table's selection. An edit marks its session busy from
// the opening of the editor sheet to its end, so that it cannot be edited twice, deleted,
// recorded from the window or scheduled meanwhile; a backup copy taken before the edit undoes
// it on Cancel.

#include "SRSessionsController.h"

#include "SessionModel/SRSession.h"

#include "Foundation/LocalizedString.h"

#include <algorithm>

using Foundation::localizedString;

namespace {

std::string menuIconName(const SRSession& session) {
    if (session.recFromMacAudio() && session.recFromMicAudio())
        return "Both Audio Active Small";
    if (session.recFromMacAudio())
        return "Mac Audio Active Small";
    return "Input Audio Active Small";
}

} // namespace

std::shared_ptr<SRSession> SRSessionsController::selectedSession() const {
    const std::vector<std::size_t> rows = mView.selectedRows();
    const auto& sessions = mFiles.sessions();
    if (rows.empty() || rows.front() >= sessions.size())
        return nullptr;
    return sessions[rows.front()];
}

void SRSessionsController::addSession() {
    std::shared_ptr<SRSession> session = mChrome.newDefaultSession();
    if (!session)
        return;
    session->setBusy(false);
    session->setDirty(true);
    session->setStartDate(std::nullopt);
    session->setEndDate(std::nullopt);
    session->setSessionID(0);
    session->setDesc(localizedString("New Session"));
    // A new session always gets a file of its own.
    session->setSessionFilePath(std::nullopt);
    mFiles.saveSession(*session);
    mFiles.sessions().push_back(session);
    mView.reloadTable();
    mView.selectLastRow();
    mEditingNewSession = true;
    updateSessionsMenus();
    editSession();
}

void SRSessionsController::duplicateSession() {
    mTable.duplicateSessions(mView.selectedRows());
    updateSessionsMenus();
}

void SRSessionsController::removeSession() {
    mTable.removeSessions(mView.selectedRows());
    updateSessionsMenus();
    followScheduledSessions();
}

void SRSessionsController::editSession() {
    mRecording.postStopPlayThru();
    std::shared_ptr<SRSession> session = selectedSession();
    // One edit at a time: a second would lose the first one's backup.
    std::shared_ptr<SRSession> backup =
        session && !session->busy() && !mEditingSession ? session->copy() : nullptr;
    if (!backup) {
        // Nothing is edited, so no later cancel may take this for the new session.
        mEditingNewSession = false;
        return;
    }
    backup->setSessionFilePath(session->sessionFilePath());
    mEditingSession = session;
    mBackupSession = std::move(backup);
    session->setBusy(true);
    mView.runEditorSheet(session, [this](bool okay) { sheetDidEnd(okay); });
}

void SRSessionsController::sheetDidEnd(bool okay) {
    const std::shared_ptr<SRSession> edited = std::move(mEditingSession);
    const std::shared_ptr<SRSession> backup = std::move(mBackupSession);
    if (!edited)
        return;
    if (okay) {
        mFiles.saveSession(*edited);
    } else {
        auto& sessions = mFiles.sessions();
        const auto found = std::find(sessions.begin(), sessions.end(), edited);
        if (found != sessions.end())
            sessions.erase(found);
        if (mEditingNewSession) {
            if (edited->sessionFilePath())
                SRSessionsTable::deleteSessionFile(*edited->sessionFilePath());
        } else if (backup) {
            sessions.push_back(backup);
        }
    }
    mEditingNewSession = false;
    edited->setBusy(false);
    if (backup)
        backup->setBusy(false);
    mTable.resort();
    mView.reloadTable();
    // The submenus name the sessions by description and list only those that exist.
    updateSessionsMenus();
}

void SRSessionsController::startSessionNow() {
    if (std::shared_ptr<SRSession> session = selectedSession()) {
        mRecording.recordWithSession(session, true);
        mView.reloadTable();
    }
}

void SRSessionsController::timedRecording() {
    if (std::shared_ptr<SRSession> session = selectedSession())
        if (std::shared_ptr<SRSession> copy = session->copy())
            requestTimedRecordingWithSession(copy);
}

void SRSessionsController::shareSession() {
    std::shared_ptr<SRSession> session = selectedSession();
    if (!session)
        return;
    // The package is made from the row selected when the panel closes.
    mView.runSharePanel(*session, [this](int code, const std::string& path) {
        const std::shared_ptr<SRSession> selected = selectedSession();
        mView.sharePanelDidEnd(code, selected.get(), path);
    });
}

bool SRSessionsController::validateMenuItem(int tag, const std::optional<std::string>& entryPath) {
    const std::shared_ptr<SRSession> entry = entryPath ? getSessionWithPath(*entryPath) : nullptr;
    return mTable.validateMenuItem(tag, mView.selectedRows(), mRecordingAudio, entry.get());
}

void SRSessionsController::updateSessionsMenus() {
    std::vector<std::string> titles, paths, icons;
    for (const auto& session : mFiles.sessions()) {
        titles.push_back(session->sessionDesc().value_or(""));
        paths.push_back(session->sessionFilePath().value_or(""));
        icons.push_back(menuIconName(*session));
    }
    mChrome.updateSessionsMenus(titles, paths, icons);
}
