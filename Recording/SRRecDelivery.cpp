// The controller's files from their start to their delivery; and the default panels of
// SRRecControllerUI, which answer for a controller without windows.
#include "SRRecDelivery.h"

#include "SRRecController.h"

#include "Foundation/FileManager.h"
#include "Foundation/Folders.h"
#include "Foundation/LocalizedString.h"
#include "Foundation/Log.h"
#include "Foundation/PropertyList.h"
#include "MediaLibrary/MusicLibraryApp.h"
#include "SRRecControllerNotifications.h"
#include "SRRecControllerParameters.h"
#include "SRRecDefaultsKeys.h"
#include "SRRecFiles.h"
#include "Utils/SRAppServices.h"
#include "Utils/SRUtils.h"

#include <cerrno>
#include <ctime>
#include <fstream>
#include <system_error>
#include <utility>

namespace FM = Foundation::FileManager;
using Foundation::localizedString;
using namespace SRRecFiles;

namespace {

constexpr const char* kTemporaryItems = "Temporary Items";
constexpr const char* kLastSavedLocation = "LastSavedLocation";
constexpr const char* kRecordingsFolderName = "Sonarel Pro Recordings";
constexpr const char* kDefaultRecordingName = "Sonarel Pro Recording";

bool endsWith(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string tildeForm(const std::string& path) {
    const std::string home = Foundation::Folders::homeFolder();
    // Appended, not prepended: GCC 12 at -O3 falsely warns (-Wrestrict) on "~" + a temporary.
    return !home.empty() && path.rfind(home, 0) == 0 ? std::string("~").append(path, home.size())
                                                     : path;
}

std::string defaultRecordingsFolder() {
    return Foundation::Folders::musicFolder() + "/" + localizedString(kRecordingsFolderName);
}

// The compression code that tells AIFF from AIFF-C: from the format's settings container when
// the session has one, else from its own record.
std::uint32_t compressionFormat(const SRSession& session) {
    AudioSettings settings;
    session.getAudioSettings(&settings);
    if (QTAtomContainer atoms = session.audioSettings()) {
        AudioSettings fromAtoms = settings;
        if (SRUtils::getSettings(&fromAtoms, nullptr, atoms) == noErr) {
            return fromAtoms.format;
        }
    }
    return settings.format;
}

std::optional<std::string> temporaryExtension(const SRSession& session) {
    const std::string format = session.fileFormat().value_or("");
    if (format == "mov") {
        return "mov";
    }
    if (format == "mpeg4") {
        return "m4a";
    }
    if (format == "mp3") {
        return "mp3";
    }
    if (format == "aiff") {
        const std::uint32_t code = compressionFormat(session);
        const bool plain =
            code == 0 || code == FourCharCodeOf("NONE") || code == FourCharCodeOf("raw ");
        return plain ? "aiff" : "aifc";
    }
    return std::nullopt;
}

std::optional<std::string> namingExtension(const SRSession& session) {
    auto extension = temporaryExtension(session);
    return extension ? std::optional("." + *extension) : std::nullopt;
}

OSType fileTypeFor(const SRSession& session, const std::string& temporary) {
    const std::string format = session.fileFormat().value_or("");
    if (format == "mov") {
        return FourCharCodeOf("MooV");
    }
    if (format == "aiff") {
        return endsWith(temporary, "aifc") ? FourCharCodeOf("AIFC") : FourCharCodeOf("AIFF");
    }
    if (format == "mpeg4" && session.bookmarkable()) {
        return FourCharCodeOf("M4B ");
    }
    return 0;
}

// Text from outside that becomes part of a file name (the prefix, an application's name): no folder
// separators and no leading dots, so it can neither leave the folder nor hide the file.
std::string cleanNamePart(const std::string& part) {
    std::string clean;
    for (char c : part) {
        clean += c == '/' ? '-' : c;
    }
    const auto first = clean.find_first_not_of('.');
    return first == std::string::npos ? std::string() : clean.substr(first);
}

// The "Name" of the application's desktop entry; none when it has none.
std::optional<std::string> displayNameOfApplication(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    bool inEntry = false;
    for (int lines = 0; lines < 4096 && std::getline(in, line); ++lines) {
        if (!line.empty() && line[0] == '[') {
            inEntry = line == "[Desktop Entry]";
        } else if (inEntry && line.rfind("Name=", 0) == 0 && line.size() > 5) {
            return line.substr(5);
        }
    }
    return std::nullopt;
}

// A free path on the Desktop for a recording that lands there, none after 1000 taken names.
std::optional<std::string> desktopPath(const std::string& name, const std::string& extension) {
    const std::string desktop = Foundation::Folders::desktopFolder();
    SRUtils::createDir(desktop);
    return SRUtils::iteratedPath(desktop + "/" + name + (extension.empty() ? "" : "." + extension),
                                 kMaxNamingTries);
}

void logError(const char* title, const std::string& message) {
    SRAppServices::shared().logError(localizedString(title), message);
}

// Why the move of a file to a place failed, as the user can act on it: the file system's
// refusal by its usual causes, any other by the system's own words. A copy that ran out of room
// may report only an input/output error: a disk with less room than the file is called full.
std::string moveFailureReason(const Foundation::Error& error, const std::string& file,
                              const std::string& destination) {
    const auto attributes = FM::attributesOfItem(file, false);
    if (!attributes) {
        return localizedString("the recording's file is no longer where it was written");
    }
    const std::string folder = folderOf(destination);
    if (FM::isDirectory(folder)) {
        OSStatus measured = noErr;
        const UInt64 room = SRUtils::freeSpaceOnVolumeWithPath(folder, &measured);
        if (measured == noErr && room < attributes->size) {
            return localizedString("the disk is full");
        }
    }
    switch (error.posixError) {
    case ENOENT:
    case ENOTDIR:
        return localizedString("its folder does not exist (any more)");
    case EROFS:
        return localizedString("the disk is read-only");
    case EACCES:
    case EPERM:
        return localizedString("the folder does not let you write into it");
    case ENOSPC:
    case EDQUOT:
        return localizedString("the disk is full");
    case 0:
        return error.message.empty() ? localizedString("the move failed") : error.message;
    default:
        return std::generic_category().message(error.posixError);
    }
}

// The file a script's save location names for the temporary file: in the folder it names under
// the default name, else the file it names, with the temporary file's extension.
std::string scriptDestination(const std::string& temporary, const std::string& destination) {
    std::string d = FM::expandTilde(destination);
    if (FM::isDirectory(d)) {
        d += '/'; // in two steps: see tildeForm
        d += localizedString(kDefaultRecordingName);
    }
    const std::string extension = extensionOf(temporary);
    if (!endsWith(d, extension)) {
        d += "." + extension;
    }
    return d;
}

} // namespace

std::optional<std::string> SRRecControllerUI::runSavePanel(const std::string&, const std::string&) {
    return std::nullopt;
}

std::optional<SRiTunesSaveChoice> SRRecControllerUI::runiTunesSavePanel(const std::string&,
                                                                        const std::string&) {
    return std::nullopt;
}

void SRRecControllerUI::revealFile(const std::string& path) {
    const std::string folder = folderOf(path);
    SRUtils::openFile(&folder, SRUtils::kFinderBundleID);
}

SRRecDelivery::SRRecDelivery(Foundation::UserDefaults& defaults,
                             std::shared_ptr<SRRecControllerUI> ui,
                             SRiTunesCommands& iTunesCommands)
    : mDefaults(defaults), mUI(std::move(ui)), mITunesCommands(iTunesCommands) {}

std::string SRRecDelivery::temporaryRecordingsFolder() {
    return Foundation::Folders::cachesFolder() + "/" + kSRBundleIdentifier + "/" + kTemporaryItems;
}

std::string SRRecDelivery::scratchFolder() const {
    auto scratch = mDefaults.stringForKey(kSRScratchPath);
    return scratch && !scratch->empty() ? FM::expandTilde(*scratch) : temporaryRecordingsFolder();
}

std::string SRRecDelivery::runFolderIn(const std::string& parent) const {
    auto& folder = mRunFolders[parent];
    if (!folder) {
        folder = SRRunFolder::make(parent);
    }
    if (!folder) {
        mRunFolders.erase(parent);
        return parent;
    }
    return folder->path();
}

void SRRecDelivery::clearCaches() {
    mWholeRecordingKept = false; // a recording that was never delivered left it set
    const std::string folder = temporaryRecordingsFolder();
    if (!SRUtils::createDir(folder)) {
        logError("Unable to Create Directory", tildeForm(folder));
    }
    // Only this process's own folders: another copy's recording, or one a run that ended left
    // and that is not delivered yet, is never touched. Undelivered recordings stay: the error
    // log told the user where they are.
    for (auto& [parent, run] : mRunFolders) {
        run->clear(mKeptRecordings);
    }
}

void SRRecDelivery::removeRunFolders() {
    for (auto& [parent, folder] : mRunFolders) {
        folder->clear(mKeptRecordings);
        if (folder->contents().empty()) {
            folder->remove();
        }
    }
}

// A recording kept where it was written (every place refused it) keeps its name: the next
// recording takes "Sonarel_Temp 2", and so on, instead of writing over it.
std::string SRRecDelivery::getRecordingFilePathForSession(const SRSession& session) const {
    const std::string base = runFolderIn(scratchFolder()) + "/" + kTempFileName;
    const std::optional<std::string> extension = temporaryExtension(session);
    const std::string suffix = extension ? "." + *extension : std::string();
    std::string path = base + suffix;
    for (std::uint32_t n = 2; mKeptRecordings.count(path) != 0 && n <= kMaxNamingTries; ++n) {
        path = base + " " + std::to_string(n) + suffix;
    }
    return path;
}

std::string SRRecDelivery::detFileName(const SRSession& session, std::uint32_t attempt,
                                         const std::optional<std::string>& extension) {
    std::string name;
    if (session.appNameEnabled()) {
        std::optional<std::string> appName;
        if (auto launched = session.preProcAppLaunched()) {
            if (auto path = SRUtils::appPathForBundleID(*launched)) {
                appName = displayNameOfApplication(*path);
            }
        }
        if (!appName) {
            appName = session.frontMostAppName();
        }
        name += cleanNamePart(appName.value_or(""));
    }
    if (session.prefixEnabled()) {
        name += cleanNamePart(session.prefix().value_or(""));
    }
    const std::string suffix = session.fileSuffixType().value_or("");
    const Foundation::Date started =
        session.dateWhenRecordingStarted().value_or(Foundation::Date::now());
    std::string date;
    if (suffix == "DATE") {
        date = formatLocal(Foundation::Date::now(), "%Y-%m-%d");
    } else if (suffix == "TIME") {
        date = formatLocal(started, "%H.%M.%S");
    } else if (suffix == "DATE AND TIME") {
        date = formatLocal(started, "%Y-%m-%d %H.%M.%S");
    }
    if (!date.empty()) {
        name += (name.empty() ? "" : "_") + date;
    }
    if (attempt != 0) {
        name += name.empty() ? "" : " "; // in two steps: see tildeForm
        name += std::to_string(attempt);
    }
    if (extension) {
        name += *extension;
    }
    return name;
}

std::optional<std::string>
SRRecDelivery::automaticNamingLocationWithSession(const SRSession& session,
                                                    const std::string& folder) {
    const auto extension = namingExtension(session);
    for (std::uint32_t attempt = 0; attempt < kMaxNamingTries; ++attempt) {
        const std::string path = folder + "/" + detFileName(session, attempt, extension);
        if (!FM::fileExists(path, false)) {
            return path;
        }
    }
    return std::nullopt;
}

std::optional<std::string> SRRecDelivery::getAutoSavePathWithSession(const SRSession& session) {
    return automaticNamingLocationWithSession(session, session.saveFilePath().value_or(""));
}

std::optional<std::string> SRRecDelivery::moveTemp(const std::string& temporary,
                                                     const std::string& destination) {
    if (FM::fileExists(destination, false) && !FM::isDirectory(destination, false)) {
        FM::removeItem(destination);
    }
    Foundation::Error error;
    if (SRUtils::movePath(temporary, destination) || FM::moveItem(temporary, destination, &error)) {
        mLastMovedPath = destination;
        return destination;
    }
    // Said once the recording has a place, by the route that finds it one: the place and why
    // it refused, as the user reads them.
    mRefusedMove = destination + ": " + moveFailureReason(error, temporary, destination);
    return std::nullopt;
}

std::optional<std::string> SRRecDelivery::rescueToDesktop(const std::string& holder,
                                                            const std::string& name,
                                                            const std::string& extension) {
    const std::optional<std::string> refused = std::exchange(mRefusedMove, std::nullopt);
    auto u = desktopPath(name, extension);
    auto rescued = u ? moveTemp(holder, *u) : std::nullopt;
    mRefusedMove.reset(); // a refused Desktop is told by the entry that says where the file is
    if (refused) {
        std::string message = localizedString("The recording could not be saved as ");
        message += *refused;
        message += '.';
        if (rescued) {
            message += ' ';
            message += localizedString("It is on the Desktop as ");
            message += *rescued;
            message += '.';
        }
        logError("Error Moving File", message);
    }
    return rescued;
}

std::optional<std::string> SRRecDelivery::saveToHardDrive(const std::string& temp,
                                                            const SRSession& session) {
    auto path = automaticNamingLocationWithSession(
        session, FM::expandTilde(session.saveFilePath().value_or("")));
    return path ? moveTemp(temp, *path) : std::nullopt;
}

std::optional<std::string> SRRecDelivery::saveAsToHardDrive(const std::string& temp,
                                                              const SRSession&) {
    auto folder = mDefaults.stringForKey(kLastSavedLocation);
    auto chosen = mUI->runSavePanel(folder ? *folder : tildeForm(defaultRecordingsFolder()),
                                    extensionOf(temp));
    if (!chosen) {
        return std::string();
    }
    auto moved = moveTemp(temp, *chosen);
    if (moved) {
        mDefaults.setObject(kLastSavedLocation, folderOf(*chosen));
    }
    return moved;
}

std::optional<std::string> SRRecDelivery::addToiTunes(const std::string& path,
                                                        const SRSession& session,
                                                        const std::string& playlist) {
    const std::string source = session.saveLocation().value_or("");
    if (mITunesCommands.addFile(&path, &source, &playlist)) {
        return path;
    }
    logError("Error adding file to playlist.", path + " " + playlist);
    return std::nullopt;
}

std::string SRRecDelivery::libraryDeliveryFolder() {
    // A library that does not copy added files keeps pointing at this very file: it must lie in
    // a folder that lasts, never in the temporary folder that is emptied after each recording.
    const std::string folder =
        mITunesCommands.copyOnAdd() ? scratchFolder() : FM::expandTilde(defaultRecordingsFolder());
    SRUtils::createDir(folder);
    return folder;
}

std::optional<std::string> SRRecDelivery::saveToiTunes(const std::string& temp,
                                                         const SRSession& session) {
    auto path = automaticNamingLocationWithSession(session, libraryDeliveryFolder());
    if (!path || !moveTemp(temp, *path)) {
        return std::nullopt;
    }
    return addToiTunes(*path, session, session.playlist().value_or(""));
}

std::optional<std::string> SRRecDelivery::saveAsToiTunes(const std::string& temp,
                                                           const SRSession& session) {
    const std::string location = session.saveLocation().value_or("");
    const char* image = location == MediaLibrary::kSourceLibrary ? kSRiTunesImage
                        : location == MediaLibrary::kSourceIPod  ? "ipod_64x64"
                                                                 : "mp3_player_64x64";
    auto choice = mUI->runiTunesSavePanel(image, location);
    if (!choice) {
        return std::string();
    }
    std::string name = choice->filename;
    if (extensionOf(name) != extensionOf(temp)) {
        name += '.'; // in two steps: see tildeForm
        name += extensionOf(temp);
    }
    // The chosen name is numbered rather than replacing a recording that has it already.
    auto path = SRUtils::iteratedPath(libraryDeliveryFolder() + "/" + name, kMaxNamingTries);
    if (!path || !moveTemp(temp, *path)) {
        return std::nullopt;
    }
    return addToiTunes(*path, session, choice->playlist);
}

std::optional<std::string> SRRecDelivery::saveTempRecording(const std::string& temp,
                                                              const SRSession& session) {
    SRAppServices::shared().checkSaveDir();
    const std::string location = session.saveLocation().value_or("");
    // Nobody is there to name the file when the application quits unattended: it is named as
    // the session names its files itself.
    const bool askForName = session.specifyFileName() && !mUnattended;
    if (location.empty()) {
        return askForName ? saveAsToHardDrive(temp, session) : saveToHardDrive(temp, session);
    }
    if (location == MediaLibrary::kSourceLibrary || location == MediaLibrary::kSourceIPod ||
        location == MediaLibrary::kSourceDevice) {
        return askForName ? saveAsToiTunes(temp, session) : saveToiTunes(temp, session);
    }
    return std::nullopt;
}

std::optional<std::string> SRRecDelivery::deliverByScript(const std::string& temporary,
                                                            const std::string& destination) {
    const std::string d = scriptDestination(temporary, destination);
    auto u = SRUtils::iteratedPath(d, kMaxNamingTries);
    std::optional<std::string> moved;
    mRefusedMove.reset();
    if (u && FM::isDirectory(folderOf(*u))) {
        moved = moveTemp(temporary, *u);
    }
    if (!moved) {
        // A location that is missing, no folder or refuses the file (read-only, full): the
        // Desktop, under the script's file name.
        moved = rescueToDesktop(temporary, lastComponent(d), "");
    }
    return moved;
}

std::optional<std::string> SRRecDelivery::deliverBySession(const std::string& temporary,
                                                             SRSession& session) {
    mLastMovedPath.reset();
    mRefusedMove.reset();
    auto result = saveTempRecording(temporary, session);
    if (result && !result->empty()) {
        const std::string app = session.openWithApp().value_or("");
        const std::string path = FM::expandTilde(*result);
        auto codes = FM::typeAndCreator(path).value_or(Foundation::TypeAndCreator{});
        codes.creator = SRUtils::creatorCodeForBundleID(app);
        FM::setTypeAndCreator(path, codes);
        if (session.openFileEnabled() && session.saveLocation().value_or("").empty()) {
            std::string lower = app;
            for (char& c : lower) {
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            }
            if (lower == SRUtils::kFinderBundleID) {
                mUI->revealFile(path);
            } else {
                SRUtils::openFile(&path, app);
            }
        }
        return result;
    }
    if (result) {
        return result; // empty: the panel was cancelled; the recording is kept by the caller
    }
    // The route failed. The recording is where the last move left it (a failed add to the
    // music library leaves it moved), else still the temporary file.
    const std::string holder =
        mLastMovedPath && FM::fileExists(*mLastMovedPath) ? *mLastMovedPath : temporary;
    return rescueToDesktop(holder, localizedString(kDefaultRecordingName), extensionOf(temporary));
}

std::string SRRecDelivery::keepWhereTheUserFindsIt(const std::string& file,
                                                     const SRSession* session) {
    const std::string name = localizedString(kDefaultRecordingName);
    std::vector<std::optional<std::string>> places{desktopPath(name, extensionOf(file))};
    if (session && session->saveFilePath()) {
        const std::string folder = FM::expandTilde(*session->saveFilePath());
        if (FM::isDirectory(folder)) {
            places.push_back(SRUtils::iteratedPath(folder + "/" + name + "." + extensionOf(file),
                                                   kMaxNamingTries));
        }
    }
    for (const auto& u : places) {
        if (u && (SRUtils::movePath(file, *u) || FM::moveItem(file, *u))) {
            return *u;
        }
    }
    mKeptRecordings.insert(file);
    return file;
}

void SRRecDelivery::storeDeliveryPlan(const std::string& temporary, const SRSession& session,
                                      const std::optional<Foundation::Dictionary>& q) const {
    std::optional<std::string> folder, name;
    const Foundation::Value* by = q ? q->find(kSRRecordingStartedBy) : nullptr;
    const Foundation::Value* file = q ? q->find(kSRRecordFilePath) : nullptr;
    const std::string defaultName =
        localizedString(kDefaultRecordingName) + "." + extensionOf(temporary);
    if (by && by->string() && *by->string() == kSRStartedByAppleScript && file && file->string()) {
        const std::string d = scriptDestination(temporary, *file->string());
        folder = folderOf(d);
        name = lastComponent(d);
    } else if (session.saveLocation().value_or("").empty()) {
        if (session.specifyFileName()) {
            // The name is asked for at the end; a run that ends first leaves the default name.
            auto last = mDefaults.stringForKey(kLastSavedLocation);
            folder = FM::expandTilde(last ? *last : defaultRecordingsFolder());
            name = defaultName;
        } else {
            folder = FM::expandTilde(session.saveFilePath().value_or(""));
            name = detFileName(session, 0, namingExtension(session));
        }
    }
    Foundation::Dictionary plan;
    const bool known = folder && name && !folder->empty() && !name->empty();
    if (known) {
        plan.set(kPlanFolder, *folder);
        plan.set(kPlanName, *name);
    }
    // Beside the temporary file, and beside the export file an MPEG-4 recording writes first.
    const std::set<std::string> folders{folderOf(temporary),
                                        runFolderIn(temporaryRecordingsFolder())};
    for (const std::string& at : folders) {
        const std::string path = at + "/" + kDeliveryPlanName;
        if (known) {
            Foundation::PropertyList::writeFile(path, Foundation::Value(plan),
                                                Foundation::PropertyListFormat::Xml);
        } else {
            FM::removeItem(path);
        }
    }
}

void SRRecDelivery::keepUndelivered(const std::string& temporary, const SRSession& session) {
    // Not delivered (a cancelled panel, a failed move): the log says where the file is.
    if (FM::fileExists(temporary)) {
        logError("The recording was not delivered.", keepWhereTheUserFindsIt(temporary, &session));
    }
}

std::string SRRecDelivery::keepRecording(const std::string& path, const SRSession* session) {
    const std::string kept = keepWhereTheUserFindsIt(path, session);
    mWholeRecordingKept = true;
    SRAppServices::shared().addRecordingToHistory(kept);
    return kept;
}

std::optional<std::string>
SRRecDelivery::deliverRecording(const std::string& temporary, SRSession& session,
                                  const std::optional<Foundation::Dictionary>& parameters) {
    const std::string t = FM::expandTilde(temporary);
    if (std::exchange(mWholeRecordingKept, false) && !FM::fileExists(t)) {
        return std::nullopt; // nothing but the kept file holds the recording; the log says so
    }
    mKeptRecordings.erase(t);
    FM::setTypeAndCreator(t, {fileTypeFor(session, t), session.creatorType()});
    std::optional<std::string> delivered;
    const Foundation::Value* by = parameters ? parameters->find(kSRRecordingStartedBy) : nullptr;
    const Foundation::Value* file = parameters ? parameters->find(kSRRecordFilePath) : nullptr;
    if (by && by->string() && *by->string() == kSRStartedByAppleScript && file && file->string()) {
        delivered = deliverByScript(t, *file->string());
    } else {
        delivered = deliverBySession(t, session);
    }
    if (delivered && !delivered->empty()) {
        SRAppServices::shared().addRecordingToHistory(*delivered);
        return delivered;
    }
    if (delivered && FM::fileExists(t)) {
        // Nobody named the recording (the panel was cancelled, or ended with the application):
        // nothing failed, so a note says where it is, unless it could not leave the cache.
        const std::string kept = keepWhereTheUserFindsIt(t, &session);
        if (kept != t) {
            SRAppServices::shared().logMessage(
                localizedString("Recording Kept"),
                localizedString("No name was chosen for the recording. It is in ") + kept + ".");
            return std::nullopt;
        }
        logError("The recording was not delivered.", kept);
        return std::nullopt;
    }
    keepUndelivered(t, session);
    return std::nullopt;
}
