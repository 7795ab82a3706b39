// Session files are found by their codes, so a file the user renamed still loads; a copy that
// lost its codes is found by its name and content and gets them back. A new session's file
// never takes the place of a file the folder already holds. Imported processors are programs or
// documents from another user: they are written only inside the processors folder and only
// when they pass the same safety test that decides what may be shared.

#include "SRSessionFiles.h"

#include "SRSessionFolders.h"
#include "Foundation/FileManager.h"
#include "Foundation/KeyedArchiver.h"
#include "Foundation/LocalizedString.h"
#include "Foundation/NumberConversion.h"
#include "Foundation/PropertyList.h"
#include "SessionModel/SRSessionFileKind.h"
#include "SessionModel/SRSettingReset.h"
#include "Utils/SRAppServices.h"
#include "Utils/SRUtilsPaths.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

using Foundation::localizedString;
using Foundation::FileManager::expandTilde;

namespace {

constexpr int kMaxDamagedCopies = 100;
constexpr const char* kImportWarning = "Error Unarchiving Shared Session";
constexpr const char* kAppletSignature = "aplt";

// The folders in the order they are made.
std::vector<std::string> saveFolders() {
    return {SRSessionFolders::saveFolder(), SRSessionFolders::supportFolder(),
            SRSessionFolders::sessionsFolder(), SRSessionFolders::processorsFolder()};
}

std::string lastComponent(std::string path) {
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The text after the last dot of the last component; none for no dot or a leading one.
std::string pathExtension(const std::string& path) {
    const std::string name = lastComponent(path);
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0)
        return std::string();
    return name.substr(dot + 1);
}

std::string deletingExtension(const std::string& name) {
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

bool holdsBinaryPropertyList(const Foundation::Bytes& bytes) {
    static constexpr std::string_view kMagic = "bplist";
    return bytes.size() >= kMagic.size() && std::equal(kMagic.begin(), kMagic.end(), bytes.begin());
}

bool isAppletBundle(const std::string& path) {
    if (!Foundation::FileManager::isDirectory(path))
        return false;
    return Foundation::PropertyList::stringInFile(path + "/Contents/Info.plist",
                                                  "CFBundleSignature") == kAppletSignature;
}

// Whether every symbolic link of the tree written at root, resolved against the folders as
// they are on disk (through the links before it too), stays inside the tree. A link's text
// alone cannot tell: relative links that each look inside can climb out together.
bool linksStayInside(const std::string& root) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (fs::is_symlink(root, ec))
        return false;
    if (!fs::is_directory(root, ec))
        return !ec;
    const fs::path top = fs::canonical(root, ec);
    if (ec)
        return false;
    fs::recursive_directory_iterator it(root, ec);
    for (const fs::recursive_directory_iterator end; !ec && it != end; it.increment(ec)) {
        if (!it->is_symlink(ec))
            continue;
        const fs::path target = fs::read_symlink(it->path(), ec);
        const fs::path folder = ec ? fs::path() : fs::canonical(it->path().parent_path(), ec);
        const fs::path resolved = ec ? fs::path() : fs::weakly_canonical(folder / target, ec);
        if (ec)
            return false;
        const fs::path inside = resolved.lexically_relative(top);
        if (inside.empty() || *inside.begin() == "..")
            return false;
    }
    return !ec;
}

} // namespace

SRSessionFiles::SRSessionFiles(Foundation::UserDefaults& defaults, SRSessionFilesHost& host,
                               SRSessionScheduler* scheduler)
    : mDefaults(defaults), mHost(host), mScheduler(scheduler) {}

std::string SRSessionFiles::sessionFileName(std::uint32_t sessionID) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "%X", unsigned(sessionID));
    return std::string("Sonarel_") + hex + ".snrl";
}

std::int32_t SRSessionFiles::checkSaveDir() {
    for (const std::string& folder : saveFolders()) {
        // Every save asks; a folder that is there as it is named needs no aliases resolved.
        if (Foundation::FileManager::isDirectory(expandTilde(folder)))
            continue;
        if (!SRUtils::createDir(folder))
            SRAppServices::shared().logError(localizedString("Unable to Create Directory"), folder);
    }
    return 0;
}

std::int32_t SRSessionFiles::loadSessions() {
    const std::string folder = SRUtils::resolveAlias(SRSessionFolders::sessionsFolder(), true);
    if (mLoaded)
        return 0;
    std::error_code ec;
    std::filesystem::recursive_directory_iterator it(
        folder, std::filesystem::directory_options::skip_permission_denied, ec);
    if (ec)
        return 0;
    // The whole folder first: a damaged file moved aside while the folder is walked would
    // otherwise be met again under its new name.
    std::vector<std::string> entries;
    for (const std::filesystem::recursive_directory_iterator end; it != end; it.increment(ec)) {
        if (ec)
            break;
        entries.push_back(it->path().string());
    }
    // Each entry is its folder's resolved path and its own name resolved: the folders along
    // the path are resolved once per folder, not again for every file in them.
    std::map<std::string, std::string> resolvedFolders;
    for (const std::string& entry : entries) {
        const std::filesystem::path at(entry);
        auto [folderAt, fresh] = resolvedFolders.try_emplace(at.parent_path().string());
        if (fresh)
            folderAt->second = SRUtils::resolveAlias(folderAt->first, true);
        const std::string path = folderAt->second.empty()
                                     ? std::string()
                                     : SRUtils::resolveSingleAlias(
                                           folderAt->second + "/" + at.filename().string(), false);
        if (path.empty())
            return 1;
        loadEntry(entry, path);
    }
    mHost.updateSessionsMenus();
    mLoaded = true;
    return 0;
}

void SRSessionFiles::loadEntry(const std::string& entry, const std::string& path) {
    const auto attributes = Foundation::FileManager::attributesOfItem(path, false);
    if (!attributes || attributes->type == Foundation::FileType::Directory)
        return;
    const bool coded = SRHasSessionFileCodes(path);
    // Without codes, a file is a session file by its name (the link's, or what it leads to)
    // and its content; a file with the codes of another kind is none.
    if (!coded && (!(SRHasSessionExtension(entry) || SRHasSessionExtension(path)) ||
                   SRHasOtherFileCodes(path)))
        return;
    Foundation::Error error;
    const auto bytes = Foundation::FileManager::readFile(path, kMaxSessionFileBytes, &error);
    if (!bytes) {
        // Something that is no file (a FIFO, a device) is named and left where it is; a file
        // too large to be a session is set aside like a damaged one, so that it is not met at
        // every launch. One that could not even be read (no permission) stays too; one that
        // went away meanwhile is no longer there to tell of.
        if (error.code == Foundation::Error::LimitExceeded)
            reportDamagedFile(path, error.message, true);
        else if (error.code != Foundation::Error::FileNotFound &&
                 (coded || !Foundation::FileManager::isRegularFile(path)))
            reportDamagedFile(entry, error.message, false);
        return;
    }
    std::vector<std::string> replaced;
    const auto session = SRSession::sessionWithData(*bytes, &error, &replaced);
    if (!session) {
        // A copy without codes that does not even claim to be an archive is someone else's.
        if (coded || holdsBinaryPropertyList(*bytes))
            reportDamagedFile(path, error ? error.message : std::string("it holds no session"),
                              true);
        return;
    }
    if (!coded)
        Foundation::FileManager::setTypeAndCreator(path, {kSessionFileType, kSessionFileCreator});
    session->setSessionFilePath(path);
    mSessions.push_back(session);
    if (!replaced.empty()) {
        // Told once: the file is written at once with the numbers put back.
        for (const std::string& key : replaced)
            SRAppServices::shared().logWarning(
                localizedString(kSRSettingResetTitle),
                SRNumberResetText(
                    key, Foundation::findNumberRule(SRSession::numberRules(), key)->fallback,
                    path));
        writeSessionFile(*session, path);
        return;
    }
    // The file holds the session as it was read: it is written again only when the session
    // changes, whatever key order or sharing of equal values its bytes have. A file in another
    // form than this program writes (XML) is stored in the program's form at the first save.
    rememberCopy(path, digestOf(*bytes), holdsBinaryPropertyList(*bytes) ? session.get() : nullptr);
}

std::optional<std::string> SRSessionFiles::moveAside(const std::string& path) {
    for (int n = 1; n <= kMaxDamagedCopies; ++n) {
        const std::string aside =
            n == 1 ? path + ".damaged" : path + "." + std::to_string(n) + ".damaged";
        if (Foundation::FileManager::fileExists(aside, false))
            continue;
        if (!Foundation::FileManager::moveItem(path, aside))
            return std::nullopt;
        // No longer a session file: it is not read, nor reported, at the next launch.
        Foundation::FileManager::setTypeAndCreator(aside, {0, 0});
        return aside;
    }
    return std::nullopt;
}

void SRSessionFiles::reportDamagedFile(const std::string& path, const std::string& why,
                                       bool setAside) {
    std::string message = localizedString("The session file ") + path +
                          localizedString(" cannot be read: ") + why;
    if (!message.ends_with('.'))
        message += ".";
    if (setAside) {
        const auto aside = moveAside(path);
        message += aside ? localizedString(" It was moved to ") + *aside + "."
                         : localizedString(" It could not be moved aside.");
    }
    // The services write the console's copy too: a program without a window shows it there.
    SRAppServices::shared().logError(localizedString("Damaged Session File"), message);
}

std::uint32_t SRSessionFiles::nextSessionID() {
    std::int64_t n = mDefaults.integerForKey(kNextSessionIDKey);
    // The counter only grows; a value no 32-bit ID can hold starts it again at 1.
    if (n <= 0 || n > std::int64_t(UINT32_MAX))
        n = 1;
    if (n == kTimedRecordingSessionID)
        ++n;
    mDefaults.setInteger(kNextSessionIDKey, std::int64_t(n) + 1);
    mDefaults.synchronize();
    return std::uint32_t(n);
}

void SRSessionFiles::writeArchive(const Foundation::Coding& root, const std::string& path,
                                  std::uint32_t type) {
    // A failed write leaves no message; the next change of the session writes it again. The
    // codes are on the file before it takes its name.
    Foundation::FileManager::writeFileAtomically(
        path, Foundation::KeyedArchiver::archivedData(root), {type, kSessionFileCreator});
}

std::size_t SRSessionFiles::digestOf(const Foundation::Bytes& bytes) {
    return std::hash<std::string_view>{}(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::optional<SRSessionFiles::DiskCopy> SRSessionFiles::diskCopy(const std::string& path,
                                                                 std::size_t digest) {
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    const auto nanoseconds = [](const timespec& t) {
        return std::int64_t(t.tv_sec) * 1000000000 + std::int64_t(t.tv_nsec);
    };
    return DiskCopy{std::uint64_t(info.st_dev),  std::uint64_t(info.st_ino),
                    std::uint64_t(info.st_size), nanoseconds(info.st_mtim),
                    nanoseconds(info.st_ctim),   digest};
}

void SRSessionFiles::rememberCopy(const std::string& path, std::size_t digest,
                                  const SRSession* session) {
    auto copy = diskCopy(path, digest);
    if (!copy)
        return;
    // Revisions start at 1: none matches a file not seen to hold the session's archive.
    copy->revision = session ? session->revision() : 0;
    copy->heldData = session ? session->heldDataDigest() : 0;
    mDiskCopies[path] = *copy;
}

bool SRSessionFiles::holdsUnchanged(const std::string& path, const SRSession& session) const {
    const auto known = mDiskCopies.find(path);
    if (known == mDiskCopies.end() || known->second.revision != session.revision() ||
        known->second.heldData != session.heldDataDigest())
        return false;
    const auto now = diskCopy(path, 0);
    return now && now->sameFile(known->second);
}

bool SRSessionFiles::holdsArchive(const std::string& path, const Foundation::Bytes& archive) {
    // Another writer may order the keys otherwise and store two equal values once or twice:
    // the file holds the archive when the session it holds archives to it.
    const auto bytes = Foundation::FileManager::readFile(path, kMaxSessionFileBytes);
    if (!bytes || !holdsBinaryPropertyList(*bytes))
        return false;
    if (Foundation::PropertyList::sameContents(*bytes, archive))
        return true;
    std::vector<std::string> replaced;
    const auto held = SRSession::sessionWithData(*bytes, nullptr, &replaced);
    return held && replaced.empty() && Foundation::KeyedArchiver::archivedData(*held) == archive;
}

void SRSessionFiles::writeSessionFile(const SRSession& session, const std::string& path) {
    // Decoding the file again gives the session as it stands: nothing to archive or write.
    if (holdsUnchanged(path, session))
        return;
    const Foundation::Bytes bytes = Foundation::KeyedArchiver::archivedData(session);
    // Any change to the file since (its bytes, its codes, another file in its place) shows in
    // its times or its inode, and the file is written again.
    const auto known = mDiskCopies.find(path);
    const std::size_t digest = digestOf(bytes);
    if (known != mDiskCopies.end()) {
        const auto now = diskCopy(path, digest);
        if (now && now->sameFile(known->second) &&
            (digest == known->second.digest || holdsArchive(path, bytes))) {
            rememberCopy(path, known->second.digest, &session);
            return;
        }
    }
    mDiskCopies.erase(path);
    // A failed write leaves no message; the next change of the session writes it again. The
    // codes are on the file before it takes its name.
    if (Foundation::FileManager::writeFileAtomically(path, bytes,
                                                     {kSessionFileType, kSessionFileCreator}))
        rememberCopy(path, digest, &session);
}

std::int32_t SRSessionFiles::saveSession(SRSession& session) {
    // A launch saves every session after its calendar refresh: one whose file still holds it
    // has nothing to write, and needs no folder looked at either.
    if (session.sessionID() != 0 && session.sessionFilePath() &&
        holdsUnchanged(*session.sessionFilePath(), session))
        return 0;
    if (const std::int32_t status = checkSaveDir())
        return status;
    if (session.sessionID() == 0)
        session.setSessionID(nextSessionID());
    std::string path;
    if (session.sessionFilePath() && !session.sessionFilePath()->empty()) {
        path = *session.sessionFilePath();
    } else {
        // The counter may have been reset or copied from elsewhere: an ID whose file exists
        // belongs to another session, and the next free one is taken.
        const std::string folder = SRUtils::resolveAlias(SRSessionFolders::sessionsFolder(), true);
        path = folder + "/" + sessionFileName(session.sessionID());
        for (std::size_t tries = 0;
             Foundation::FileManager::attributesOfItem(path, false) && tries < kMaxIDTries;
             ++tries) {
            session.setSessionID(nextSessionID());
            path = folder + "/" + sessionFileName(session.sessionID());
        }
        if (Foundation::FileManager::attributesOfItem(path, false))
            return 0; // nothing free: nothing is written over
    }
    if (session.sessionFilePath() != path)
        session.setSessionFilePath(path);
    writeSessionFile(session, path);
    return 0;
}

std::int32_t SRSessionFiles::saveSessions() {
    if (const std::int32_t status = checkSaveDir())
        return status;
    // A copy: a host may change the list while a session is written.
    const SessionList sessions = mSessions;
    for (const auto& session : sessions)
        if (const std::int32_t status = saveSession(*session))
            return status;
    return 0;
}

bool SRSessionFiles::procIsSafe(const std::optional<std::string>& processor) {
    if (!processor)
        return false;
    const std::string path = expandTilde(*processor);
    if (path.empty() || !Foundation::FileManager::fileExists(path))
        return false;
    // A folder is judged as a bundle whatever its mode bits say.
    if (!Foundation::FileManager::isDirectory(path) && ::access(path.c_str(), X_OK) != 0)
        return true;
    return isAppletBundle(path);
}

void SRSessionFiles::prepareShare(const SRSession& session,
                                  SRSavePackageAccessory& accessory) const {
    accessory.reset();
    accessory.setPreprocCheckboxEnabled(procIsSafe(session.preProcessor()));
    accessory.setPostprocCheckboxEnabled(procIsSafe(session.postProcessor()));
}

void SRSessionFiles::sharePanelDidEnd(int returnCode, const SRSession* selected,
                                      const SRSavePackageAccessory& accessory,
                                      const std::string& path) {
    if (returnCode != kOKReturnCode || !selected)
        return;
    auto package = SRPackagedSession::initWithSession(*selected);
    if (!package)
        return;
    if (procIsSafe(package->preProcessor()))
        package->setIncludePreprocessor(accessory.includePreprocessor());
    if (procIsSafe(package->postProcessor()))
        package->setIncludePostprocessor(accessory.includePostprocessor());
    savePackagedSession(*package, path);
}

std::int32_t SRSessionFiles::savePackagedSession(const SRPackagedSession& package,
                                                 const std::string& path) {
    writeArchive(package, SRUtils::resolveAlias(path, false), kPackageFileType);
    return 0;
}

std::string SRSessionFiles::importedProcessorName(const std::string& sessionFilePath,
                                                  const std::string& suffix,
                                                  const std::optional<std::string>& processor) {
    std::string name = deletingExtension(lastComponent(sessionFilePath)) + suffix;
    const std::string extension = processor ? pathExtension(*processor) : std::string();
    if (!extension.empty())
        name += "." + extension;
    return name;
}

std::optional<std::string> SRSessionFiles::installProcessor(
    const SRPackagedSession::Wrapper& wrapper, const SRSession& session, const char* suffix,
    const std::optional<std::string>& processor, const char* failureMessage) {
    const std::string name =
        importedProcessorName(session.sessionFilePath().value_or(""), suffix, processor);
    const std::string folder = SRUtils::resolveAlias(SRSessionFolders::processorsFolder(), true);
    const std::string destination = expandTilde(folder + "/" + name);
    bool installed = Foundation::FileWrapper::isValidName(name) &&
                     SRPackagedSession::isSafeWrapper(*wrapper, nullptr) &&
                     wrapper->writeToPath(destination);
    // A program that could run unchecked, or a link that leads out of the installed folder,
    // is not installed, whatever the package claims.
    if (installed && (!linksStayInside(destination) || !procIsSafe(destination))) {
        Foundation::FileManager::removeItem(destination);
        installed = false;
    }
    if (installed)
        return destination;
    SRAppServices::shared().logWarning(localizedString(kImportWarning),
                                       localizedString(failureMessage) + destination);
    SRAppServices::shared().showLog();
    return std::nullopt;
}

bool SRSessionFiles::openPackagedSession(const std::shared_ptr<SRPackagedSession>& package) {
    if (!package)
        return false;
    auto session = SRPackagedSession::initWithPackagedSession(*package);
    if (!session)
        return false;
    session->setSaveFilePath(expandTilde(SRSessionFolders::saveFolder()));
    saveSession(*session);

    std::vector<std::string> written;
    // An import that cannot be finished leaves nothing behind: no half-imported session
    // appears at the next launch.
    auto abandon = [&] {
        for (const auto& path : written)
            Foundation::FileManager::removeItem(path);
        if (session->sessionFilePath())
            Foundation::FileManager::removeItem(*session->sessionFilePath());
        return false;
    };
    struct Processor {
        const SRPackagedSession::Wrapper& wrapper;
        const char* suffix;
        const std::optional<std::string>& named;
        const char* failureMessage;
        void (SRSession::*set)(SRSession::OptionalString);
    };
    const Processor processors[] = {
        {package->preProcFile(), "_pre", package->preProcessor(),
         "Unable to save preprocessor: ", &SRSession::setPreProcessor},
        {package->postProcFile(), "_post", package->postProcessor(),
         "Unable to save postprocessor: ", &SRSession::setPostProcessor},
    };
    for (const Processor& p : processors) {
        if (!p.wrapper)
            continue;
        auto path = installProcessor(p.wrapper, *session, p.suffix, p.named, p.failureMessage);
        if (!path)
            return abandon();
        written.push_back(*path);
        ((*session).*p.set)(*path);
    }
    if (session->scheduledDate() && mScheduler)
        mScheduler->scheduleSession(*session);
    saveSession(*session);

    mSessions.push_back(session);
    mHost.reloadTable();
    mHost.updateSessionsMenus();
    mHost.showSheet(localizedString("Packaged Session Successfully Added"));
    mHost.selectLastRow();
    return true;
}
