#pragma once
// Where the recording controller's recordings are written, their automatic names, and the
// delivery of each finished file: type and creator codes, the destination a script or the
// session names, the music library, the Desktop as the fall-back, and the history entry. Owns
// this process's run folders and the set of undelivered recordings they keep. Main thread.

#include "Foundation/UserDefaults.h"
#include "Foundation/Value.h"
#include "SRRunFolder.h"
#include "SessionModel/SRSession.h"
#include "Utils/SRiTunesCommands.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

class SRRecControllerUI;

class SRRecDelivery {
public:
    SRRecDelivery(Foundation::UserDefaults& defaults, std::shared_ptr<SRRecControllerUI> ui,
                  SRiTunesCommands& iTunesCommands);

    // No panel asks for a name from now on (a quit at log-out).
    void setUnattended() { mUnattended = true; }

    static std::string temporaryRecordingsFolder();
    std::string scratchFolder() const;
    // This process's own folder inside parent, made on first use; parent itself when none can
    // be made.
    std::string runFolderIn(const std::string& parent) const;
    // Empties this process's folders, but for the recordings kept there.
    void clearCaches();
    // Empties this process's folders and removes those left empty (the process ends).
    void removeRunFolders();
    std::string getRecordingFilePathForSession(const SRSession& session) const;
    static std::string detFileName(const SRSession& session, std::uint32_t attempt,
                                   const std::optional<std::string>& extension);
    std::optional<std::string> automaticNamingLocationWithSession(const SRSession& session,
                                                                  const std::string& folder);
    std::optional<std::string> getAutoSavePathWithSession(const SRSession& session);
    std::optional<std::string> moveTemp(const std::string& temporary, const std::string& dest);
    std::optional<std::string> rescueToDesktop(const std::string& holder, const std::string& name,
                                               const std::string& extension);
    std::optional<std::string> saveToHardDrive(const std::string& temp, const SRSession& s);
    std::optional<std::string> saveAsToHardDrive(const std::string& temp, const SRSession& s);
    std::optional<std::string> saveToiTunes(const std::string& temp, const SRSession& s);
    std::optional<std::string> saveAsToiTunes(const std::string& temp, const SRSession& s);
    std::optional<std::string> saveTempRecording(const std::string& temp, const SRSession& s);
    std::optional<std::string> deliverRecording(const std::string& temporary, SRSession& session,
                                                const std::optional<Foundation::Dictionary>& q);
    // The recorder's file that holds the whole recording of the session; where it is now.
    std::string keepRecording(const std::string& path, const SRSession* session);
    // Writes beside the temporary file where the recording is to be delivered (by the script's
    // parameters q or the session), so that a run that ends before delivering it lets the next
    // one deliver it there.
    void storeDeliveryPlan(const std::string& temporary, const SRSession& session,
                           const std::optional<Foundation::Dictionary>& q) const;
    // Moves an undelivered recording to the Desktop, else into the session's save folder; where
    // both fail it stays and clearCaches spares it. Where it is now.
    std::string keepWhereTheUserFindsIt(const std::string& file, const SRSession* session);
    // Files of the temporary-recordings folder that clearCaches keeps: undelivered recordings.
    std::set<std::string>& keptRecordings() { return mKeptRecordings; }

private:
    void keepUndelivered(const std::string& temporary, const SRSession& session);
    std::optional<std::string> deliverByScript(const std::string& temporary,
                                               const std::string& destination);
    std::optional<std::string> deliverBySession(const std::string& temporary, SRSession& session);
    // Where a recording for the music library is put before it is added.
    std::string libraryDeliveryFolder();
    std::optional<std::string> addToiTunes(const std::string& path, const SRSession& session,
                                           const std::string& playlist);

    Foundation::UserDefaults& mDefaults;
    std::shared_ptr<SRRecControllerUI> mUI;
    SRiTunesCommands& mITunesCommands;
    bool mUnattended = false;
    std::set<std::string> mKeptRecordings;
    mutable std::map<std::string, std::unique_ptr<SRRunFolder>> mRunFolders;
    std::optional<std::string> mLastMovedPath; // where the last moveTemp put the recording
    std::optional<std::string> mRefusedMove;   // where the last refused moveTemp was to go
    bool mWholeRecordingKept = false;          // keepRecording placed this recording's file
};
