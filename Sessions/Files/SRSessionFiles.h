#pragma once
// The session files on disk: the folders, one file per session named after its ID and told
// apart by its HFS type and creator codes, the NextSessionID counter, reading them all once,
// writing one or all, sharing a session as a packaged session file and importing one with its
// processors. The sessions controller owns one and reaches the window, the menus and the
// calendar through the two small interfaces below. Main thread.

#include "Foundation/UserDefaults.h"
#include "SRPackagedSession.h"
#include "SRSavePackageAccessory.h"
#include "SessionModel/SRSession.h"
#include "SessionModel/SRSessionFileKind.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// What the sessions controller and its window do for the session files.
class SRSessionFilesHost {
public:
    virtual ~SRSessionFilesHost() = default;
    // Rebuilds the sessions submenus of the main and dock menus.
    virtual void updateSessionsMenus() = 0;
    virtual void reloadTable() = 0;
    // Selects the last table row, not extending the selection.
    virtual void selectLastRow() = 0;
    // A sheet on the sessions window with the title, an empty message and the button "OK".
    virtual void showSheet(const std::string& title) = 0;
};

// The calendar bridge's scheduling, as the import uses it.
class SRSessionScheduler {
public:
    virtual ~SRSessionScheduler() = default;
    virtual void scheduleSession(SRSession& session) = 0;
};

class SRSessionFiles {
public:
    using SessionList = std::vector<std::shared_ptr<SRSession>>;

    static constexpr std::uint32_t kSessionFileType = kSRSessionFileType;
    static constexpr std::uint32_t kPackageFileType = kSRPackageFileType;
    static constexpr std::uint32_t kSessionFileCreator = kSRSessionFileCreator;
    // IDs tried for a new session's file before saving gives up.
    static constexpr std::size_t kMaxIDTries = 100000;
    // The one-time timed recording's ID; never handed out to a saved session.
    static constexpr std::uint32_t kTimedRecordingSessionID = 1000000;
    static constexpr const char* kNextSessionIDKey = "NextSessionID";
    static constexpr const char* kPackageExtension = kSRPackageExtension;
    // Largest session file read.
    static constexpr std::size_t kMaxSessionFileBytes = kSRMaxSessionFileBytes;
    // The share panel's OK.
    static constexpr int kOKReturnCode = 1;

    // The host and the scheduler are not owned; the scheduler may be nullptr (imports are then
    // not scheduled).
    SRSessionFiles(Foundation::UserDefaults& defaults, SRSessionFilesHost& host,
                   SRSessionScheduler* scheduler);

    // The loaded sessions in table order; the controller adds and removes entries.
    SessionList& sessions() { return mSessions; }
    bool loaded() const { return mLoaded; }

    // "Sonarel_" + the ID in upper-case hexadecimal + ".snrl".
    static std::string sessionFileName(std::uint32_t sessionID);

    // Makes the save, support, sessions and processors folders; always 0.
    std::int32_t checkSaveDir();
    // Reads every session file of the sessions folder once; 1 when a path cannot be resolved.
    // A session file that gives no session (also a ".snrl" file without codes that is too
    // large or a damaged binary property list) is moved aside as <name>.damaged, without its
    // codes, and the error log names it and what is wrong with it; something named as a
    // session file that is no regular file (a FIFO, a device) is named there and left alone.
    // A number outside its field's range is put back to its default, told once, and the file
    // written with it. A file is not written again while its session stays as it was read.
    std::int32_t loadSessions();
    // Gives the session an ID when it has none and writes its file; a session without a file
    // takes the first ID whose file the folder does not hold. A file that already holds
    // exactly the session's archive, as it was read or written here and untouched since, is
    // left as it is; a session unchanged since that file was read or written is not even
    // archived, nor are the folders made for it. 0 or checkSaveDir's status.
    std::int32_t saveSession(SRSession& session);
    // Writes every session; the first non-zero status, else 0.
    std::int32_t saveSessions();

    // Whether a processor may travel in a package: a file that is not executable, or an
    // AppleScript applet bundle. Nothing, a missing path and any other program are not.
    static bool procIsSafe(const std::optional<std::string>& path);

    // Sharing: enables the accessory's boxes for the session's safe processors.
    void prepareShare(const SRSession& session, SRSavePackageAccessory& accessory) const;
    // The end of the share panel: on OK the selected session is written as a package to the
    // chosen path, with each safe processor the user ticked.
    void sharePanelDidEnd(int returnCode, const SRSession* selected,
                          const SRSavePackageAccessory& accessory, const std::string& path);
    // Writes a packaged session file with its codes; 0.
    std::int32_t savePackagedSession(const SRPackagedSession& package, const std::string& path);
    // Imports a package as a new session with its own file and processors; false when it
    // gives no session or a processor cannot be installed (nothing of it is then left).
    bool openPackagedSession(const std::shared_ptr<SRPackagedSession>& package);

    // "<session file's name without extension><suffix>[.<extension of processor>]".
    static std::string importedProcessorName(const std::string& sessionFilePath,
                                             const std::string& suffix,
                                             const std::optional<std::string>& processor);

private:
    // A session file as this process last read or wrote it: where it is on disk, its size,
    // its change and modification times, a digest of its bytes, and the session it holds as
    // that session then stood (its revision and held-data digest).
    struct DiskCopy {
        std::uint64_t device = 0, inode = 0, size = 0;
        std::int64_t modified = 0, changed = 0; // nanoseconds
        std::size_t digest = 0;
        std::uint64_t revision = 0;
        std::size_t heldData = 0;
        // The same file, untouched: all but the digest agree.
        bool sameFile(const DiskCopy& other) const {
            return device == other.device && inode == other.inode && size == other.size &&
                   modified == other.modified && changed == other.changed;
        }
    };
    // The digest of a file's bytes; the same in every run of this build.
    static std::size_t digestOf(const Foundation::Bytes& bytes);
    // The file's copy record with the bytes' digest; none when nothing is at the path.
    static std::optional<DiskCopy> diskCopy(const std::string& path, std::size_t digest);
    // Keeps the file's copy record: it holds the archive of the session as it stands, or, for
    // no session, what it holds has not been seen to be that archive.
    void rememberCopy(const std::string& path, std::size_t digest, const SRSession* session);
    // Whether the file is untouched since it was read or written with the session, and the
    // session unchanged since: it then holds the session without the session being archived.
    bool holdsUnchanged(const std::string& path, const SRSession& session) const;
    // Writes the archive unless the file already holds it.
    void writeSessionFile(const SRSession& session, const std::string& path);
    // Whether the file holds the archive's session, however its bytes lay it out.
    static bool holdsArchive(const std::string& path, const Foundation::Bytes& archive);

    std::uint32_t nextSessionID();
    // Loads the entry of the sessions folder at path (the entry with its aliases resolved).
    void loadEntry(const std::string& entry, const std::string& path);
    // Logs what is wrong with a session file and, when setAside, moves it aside.
    void reportDamagedFile(const std::string& path, const std::string& why, bool setAside);
    // The first free <path>.damaged (then <path>.2.damaged ...); none when it cannot be moved.
    static std::optional<std::string> moveAside(const std::string& path);
    std::optional<std::string> installProcessor(const SRPackagedSession::Wrapper& wrapper,
                                                const SRSession& session, const char* suffix,
                                                const std::optional<std::string>& processor,
                                                const char* failureMessage);
    static void writeArchive(const Foundation::Coding& root, const std::string& path,
                             std::uint32_t type);

    Foundation::UserDefaults& mDefaults;
    SRSessionFilesHost& mHost;
    SRSessionScheduler* mScheduler;
    SessionList mSessions;
    std::map<std::string, DiskCopy> mDiskCopies;
    bool mLoaded = false;
};
