#include "Utils/SRiTunesCommands.h"

#include "Foundation/Notification.h"
#include "Utils/SRAppServices.h"
#include "Utils/SRUtilsApplications.h"
#include "Utils/SRUtilsPaths.h"
#include "Utils/VXErrorUtils.h"

#include "Carbon/Volumes.h"
#include "Foundation/Calendar.h"
#include "Foundation/FileManager.h"
#include "Foundation/Folders.h"
#include "Foundation/LocalizedString.h"
#include "Foundation/Log.h"
#include "Foundation/PropertyList.h"
#include "Foundation/RunLoop.h"
#include "Foundation/Value.h"
#include "MediaLibrary/MusicLibraryApp.h"

#include <algorithm>
#include <climits>
#include <sys/stat.h>

namespace FM = Foundation::FileManager;
using Descriptor = NSAppleEventDescriptor;

namespace {

// Bounds on what the library answers and keeps in its file, which come from outside.
constexpr std::size_t kMaxPlaylists = 20000;
constexpr std::size_t kMaxPlaylistName = 4096;
constexpr std::size_t kMaxTrackPath = 4096;
constexpr std::size_t kMaxTrackName = 4096;
constexpr std::size_t kMaxDateText = 256;

std::string libraryFilePath() {
    return Foundation::Folders::musicFolder() + "/iTunes/iTunes Music Library.xml";
}

std::string preferencesFilePath() {
    return Foundation::Folders::preferencesFolder() + "/com.apple.iTunes.plist";
}

std::optional<Foundation::Date> modificationDate(const std::string& path) {
    auto attributes = FM::attributesOfItem(path, false);
    return attributes ? std::optional<Foundation::Date>(attributes->modificationDate)
                      : std::nullopt;
}

Descriptor oneTextList(const std::string& text) {
    Descriptor list = Descriptor::listDescriptor();
    list.insertDescriptor(Descriptor::descriptorWithString(text), 0);
    return list;
}

// Whether the two paths name two different files that both exist.
bool isAnotherExistingFile(const std::string& copy, const std::string& original) {
    struct stat a, b;
    if (copy.empty() || stat(copy.c_str(), &a) != 0 || !S_ISREG(a.st_mode)) {
        return false;
    }
    return stat(original.c_str(), &b) != 0 || a.st_dev != b.st_dev || a.st_ino != b.st_ino;
}

// A text item of a list, when it is text of at most max bytes.
std::optional<std::string> boundedText(const Descriptor& list, std::size_t index, std::size_t max) {
    std::optional<Descriptor> item = list.descriptorAtIndex(index);
    if (!item || item->descriptorType() != typeUnicodeText) {
        return std::nullopt;
    }
    std::optional<std::string> text = item->stringValue();
    return text && text->size() <= max ? text : std::nullopt;
}

// An integer item of a list, when it is an integer of at least min.
std::optional<std::int32_t> integerAtLeast(const Descriptor& list, std::size_t index,
                                           std::int32_t min) {
    std::optional<Descriptor> item = list.descriptorAtIndex(index);
    if (!item || item->descriptorType() != typeSInt32 || item->int32Value() < min) {
        return std::nullopt;
    }
    return item->int32Value();
}

// The track the library answers an add with; none when the answer is not one.
struct AddedTrack {
    std::string path; // POSIX path of the library's file of the track
    std::int32_t databaseID = 0;
    std::string name;
    Foundation::Date dateAdded;
    std::int32_t size = 0;
};

std::optional<AddedTrack> addedTrack(const Descriptor& answer) {
    if (answer.descriptorType() != typeAEList || answer.numberOfItems() < 5) {
        return std::nullopt;
    }
    std::optional<std::string> hfsPath = boundedText(answer, 1, kMaxTrackPath);
    std::optional<std::int32_t> databaseID = integerAtLeast(answer, 2, 1);
    std::optional<std::string> name = boundedText(answer, 3, kMaxTrackName);
    std::optional<std::string> date = boundedText(answer, 4, kMaxDateText);
    std::optional<std::int32_t> size = integerAtLeast(answer, 5, 0);
    std::optional<std::string> path =
        hfsPath ? SRUtils::posixPathFromHFSPath(*hfsPath, false) : std::nullopt;
    if (!path || path->empty() || (*path)[0] != '/' || !databaseID || !name || !date || !size) {
        return std::nullopt;
    }
    Foundation::Date added = Foundation::Calendar::parse(*date, MediaLibrary::kDateAddedFormat)
                                 .value_or(Foundation::Date::now());
    return AddedTrack{*path, *databaseID, *name, added, *size};
}

// Runs the main loop in the modal-panel mode; the poll timer fires there and closes it.
class RunLoopWaitingPanel : public SRiTunesWaitingPanel {
public:
    bool runModal(const std::string&, const std::string&, Foundation::Date deadline) override {
        Foundation::RunLoop::main().runMode(Foundation::RunLoopMode::ModalPanel, deadline);
        return true;
    }
    void close() override { Foundation::RunLoop::main().stop(); }
};

} // namespace

void SRiTunesCommands::setDefaultWaitingPanel(WaitingPanelFactory factory) {
    SRDefaultPanel<SRiTunesWaitingPanel>::set(std::move(factory));
}

SRiTunesCommands::SRiTunesCommands()
    : mPanel(SRDefaultPanel<SRiTunesWaitingPanel>::make<RunLoopWaitingPanel>()) {}

SRiTunesCommands::~SRiTunesCommands() {
    if (mKeepCheckingTimer) {
        mKeepCheckingTimer->invalidate();
    }
}

void SRiTunesCommands::setWaitingPanel(std::shared_ptr<SRiTunesWaitingPanel> panel) {
    mPanel = panel ? std::move(panel) : std::make_shared<RunLoopWaitingPanel>();
}

void SRiTunesCommands::loadScript() {
    if (_scripts) {
        return;
    }
    Foundation::Dictionary errors;
    _scripts = NSAppleScript::compiledScriptNamed(MediaLibrary::kScriptName, &errors);
    if (!_scripts && !errors.empty()) {
        VXErrorUtils::dumpErrors(&errors);
    }
}

std::optional<Descriptor> SRiTunesCommands::call(const char* handler, const Descriptor& arguments,
                                                 Foundation::Dictionary* errors) {
    loadScript();
    Foundation::Dictionary failure;
    std::optional<Descriptor> result;
    if (_scripts) {
        result = _scripts->callHandler(handler, arguments, &failure);
    } else {
        failure = AppleScriptErrorInfo(errOSASystemError, "The script could not be loaded.");
    }
    if (!result) {
        if (errors) {
            *errors = std::move(failure);
        } else {
            VXErrorUtils::dumpErrors(&failure);
        }
    }
    return result;
}

std::optional<Descriptor> SRiTunesCommands::checkReady(unsigned n, Foundation::Dictionary* errors) {
    Descriptor arguments = Descriptor::listDescriptor();
    arguments.insertDescriptor(Descriptor::descriptorWithInt32(std::int32_t(n)), 0);
    return call("checkready", arguments, errors);
}

bool SRiTunesCommands::iTunesIsReady(unsigned n, std::optional<std::string>* failure) {
    Foundation::Dictionary errors;
    std::optional<Descriptor> result = checkReady(n, failure ? &errors : nullptr);
    if (!result && failure) {
        const Foundation::Value* message = errors.find(NSAppleScriptErrorMessage);
        *failure = message && message->string() ? *message->string()
                                                : std::string("The library did not answer.");
    }
    return result && result->booleanValue();
}

void SRiTunesCommands::giveUpWaiting(const std::string& why,
                                     const std::optional<std::string>& reason) {
    std::string message = Foundation::localizedString(why);
    if (reason) {
        message.append(" ").append(Foundation::localizedString(*reason));
    }
    SRAppServices::shared().logError(Foundation::localizedString("iTunes Needs Your Attention"),
                                     message);
}

bool SRiTunesCommands::makeSureiTunesIsReady() {
    constexpr const char* kAbandoned = "iTunes did not become ready; the request was abandoned.";
    std::optional<std::string> failure;
    bool ready = iTunesIsReady(6, &failure);
    if (mKeepCheckingTimer) {
        mKeepCheckingTimer->invalidate();
    }
    Foundation::RunLoop& loop = Foundation::RunLoop::main();
    mKeepCheckingTimer = loop.scheduleTimer(kReadyPollInterval, true, Foundation::kCommonModes,
                                            [this](Foundation::Timer&) { checkAgain(); });
    // The library may never answer (not installed, not running): the wait is bounded, and it
    // ends at once when its program is known not to come.
    Foundation::Date deadline = loop.now().addingTimeInterval(kReadyWaitLimit);
    bool announced = false;
    while (!ready) {
        if (failure) {
            giveUpWaiting(kAbandoned, failure);
            break;
        }
        if (iTunesIsReady(1, &failure)) {
            ready = true;
            break;
        }
        if (failure) {
            continue;
        }
        if (loop.now() >= deadline) {
            giveUpWaiting(kAbandoned);
            break;
        }
        if (!announced) {
            announced = true;
            Foundation::log("iTunes Needs Your Attention: waiting for the music library.");
        }
        mNotReadyAlert = true;
        bool stayed = mPanel->runModal(
            Foundation::localizedString("iTunes Needs Your Attention"),
            Foundation::localizedString("This should take just a moment"), deadline);
        mNotReadyAlert = false;
        if (!stayed) {
            giveUpWaiting("Waiting for iTunes was cancelled.");
            break;
        }
    }
    if (mKeepCheckingTimer) {
        mKeepCheckingTimer->invalidate();
        mKeepCheckingTimer.reset();
    }
    okay();
    return ready;
}

void SRiTunesCommands::checkAgain() {
    SRiTunesCommands probe;
    std::optional<std::string> failure;
    // Ready, or known never to be: either way the panel goes and the wait looks again.
    if (probe.iTunesIsReady(1, &failure) || failure) {
        okay();
        if (mKeepCheckingTimer) {
            mKeepCheckingTimer->invalidate();
            mKeepCheckingTimer.reset();
        }
    }
}

void SRiTunesCommands::okay() {
    if (mNotReadyAlert) {
        mNotReadyAlert = false;
        mPanel->close();
    }
}

std::optional<Descriptor> SRiTunesCommands::callWithSource(const char* handler,
                                                           const std::string& source) {
    loadScript();
    makeSureiTunesIsReady();
    return call(handler, oneTextList(source));
}

unsigned SRiTunesCommands::numDevicesConnected(const std::string& source) {
    std::optional<Descriptor> result = callWithSource("numberofdevicesconnected", source);
    std::int32_t count = result ? result->int32Value() : 0;
    return count > 0 ? unsigned(count) : 0;
}

std::optional<Descriptor>
SRiTunesCommands::getPlaylistsStringsFromSource(const std::string& source) {
    return callWithSource("getplaylistsstrings", source);
}

std::vector<std::string> SRiTunesCommands::getPlaylistsFromSource(const std::string& source) {
    std::vector<std::string> names;
    std::optional<Descriptor> list = getPlaylistsStringsFromSource(source);
    std::size_t count = list ? std::min(list->numberOfItems(), kMaxPlaylists) : 0;
    for (std::size_t i = 1; i <= count; ++i) {
        names.push_back(boundedText(*list, i, kMaxPlaylistName).value_or(""));
    }
    return names;
}

std::vector<std::string> SRiTunesCommands::getLibraryPlaylists() {
    if (SRUtils::isApplicationRunning(MediaLibrary::kApplicationName)) {
        return getPlaylistsFromSource(MediaLibrary::kSourceLibrary);
    }
    return getLibraryPlaylistsXML();
}

const std::vector<std::string>& SRiTunesCommands::getLibraryPlaylistsXML() {
    if (!mLibraryList) {
        mLibraryList.emplace();
    }
    std::optional<Foundation::Date> modified = modificationDate(libraryFilePath());
    if (mLastLibraryLoad && (!modified || *modified <= *mLastLibraryLoad)) {
        return *mLibraryList;
    }
    mLibraryList->clear();
    std::optional<Foundation::Value> root = Foundation::PropertyList::readFile(libraryFilePath());
    const Foundation::Dictionary* top = root ? root->dictionary() : nullptr;
    const Foundation::Value* playlists = top ? top->find("Playlists") : nullptr;
    if (playlists && playlists->array() && playlists->array()->size() <= kMaxPlaylists) {
        for (const Foundation::Value& entry : *playlists->array()) {
            const Foundation::Dictionary* playlist = entry.dictionary();
            const Foundation::Value* name = playlist ? playlist->find("Name") : nullptr;
            if (playlist && !playlist->contains("Smart Info") && name && name->string() &&
                name->string()->size() <= kMaxPlaylistName) {
                mLibraryList->push_back(*name->string());
            }
        }
    }
    mLastLibraryLoad = Foundation::Date::now();
    return *mLibraryList;
}

std::optional<std::string> SRiTunesCommands::ipodConnected() {
    VolumeInfo volume;
    for (std::uint32_t index = 1; Volume_GetIndexed(index, &volume) == noErr; ++index) {
        std::string root = volume.mountPoint == "/" ? "" : volume.mountPoint;
        if (FM::fileExists(root + MediaLibrary::kIPodControlFile)) {
            auto slash = volume.mountPoint.find_last_of('/');
            return volume.mountPoint.substr(slash + 1);
        }
    }
    return std::nullopt;
}

void SRiTunesCommands::playTrackWithID(std::uint32_t trackID) {
    if (trackID == 0 || trackID > std::uint32_t(INT32_MAX)) {
        return; // no track has that ID
    }
    Descriptor arguments = Descriptor::listDescriptor();
    arguments.insertDescriptor(Descriptor::descriptorWithInt32(std::int32_t(trackID)), 0);
    // The library's program may have to be started first: then it is waited for once.
    if (!call("playtrackwithid", arguments) && makeSureiTunesIsReady()) {
        call("playtrackwithid", arguments);
    }
}

bool SRiTunesCommands::addFile(const std::string* path, const std::string* source,
                               const std::string* playlist) {
    std::optional<std::string> hfsPath =
        path ? SRUtils::hfsPathFromPosixPath(FM::expandTilde(*path), false) : std::nullopt;
    if (!hfsPath || !source) {
        return false;
    }
    Descriptor arguments = Descriptor::listDescriptor();
    arguments.insertDescriptor(Descriptor::descriptorWithString(*hfsPath), 0);
    arguments.insertDescriptor(Descriptor::descriptorWithString(*source), 0);
    arguments.insertDescriptor(Descriptor::descriptorWithString(playlist ? *playlist : ""), 0);
    bool ready = makeSureiTunesIsReady();
    loadScript();
    std::optional<Descriptor> result;
    bool toPlayer = *source == MediaLibrary::kSourceIPod || *source == MediaLibrary::kSourceDevice;
    if (_scripts) {
        Foundation::Dictionary errors;
        result = _scripts->callHandler("addfiletoplaylist", arguments, &errors);
        if (!result && !(toPlayer && ready)) {
            VXErrorUtils::dumpErrors(&errors);
        }
    }
    if (!result) {
        // A library that never became ready would only be waited for again.
        if (toPlayer && ready) {
            const std::string library = MediaLibrary::kSourceLibrary, none;
            return addFile(path, &library, &none);
        }
        SRAppServices::shared().logError(
            Foundation::localizedString("Error adding file to playlist."),
            Foundation::localizedString("Unable to find: ") + *path);
        SRAppServices::shared().showLog();
        return false;
    }
    std::optional<AddedTrack> track = addedTrack(*result);
    if (!track) {
        // The file went in, but what came back is no track: the recording stays where it is.
        Foundation::log("The library answered the add of " + *path + " with no track.");
        return true;
    }
    if (copyOnAdd()) {
        Foundation::NotificationCenter::defaultCenter().post(
            SR_Add_File_History, this,
            Foundation::Dictionary{{SR_File_Path, track->path},
                                   {SR_iTunes_Track_DB_ID, track->databaseID},
                                   {SR_iTunes_Track_Name, track->name},
                                   {SR_iTunes_Track_Date_Added, track->dateAdded},
                                   {SR_iTunes_Track_Size, track->size}});
    }
    // The library holds its own copy: the recording goes only once that copy is really there
    // and is not the recording itself.
    std::string original = FM::expandTilde(*path);
    if (copyOnAdd() && isAnotherExistingFile(track->path, original)) {
        FM::removeItem(original);
    }
    return true;
}

bool SRiTunesCommands::copyOnAdd() {
    std::optional<Foundation::Date> modified = modificationDate(preferencesFilePath());
    if (!miTunesPrefsLastRead || (modified && *miTunesPrefsLastRead < *modified)) {
        updateCopyOnAdd();
    }
    return mCopyOnAdd;
}

void SRiTunesCommands::updateCopyOnAdd() {
    mCopyOnAdd = false;
    std::optional<Foundation::Value> prefs =
        Foundation::PropertyList::readFile(preferencesFilePath());
    const Foundation::Dictionary* d = prefs ? prefs->dictionary() : nullptr;
    const Foundation::Value* value = d ? d->find(MediaLibrary::kCopyOnAddKey) : nullptr;
    const Foundation::Bytes* data = value ? value->data() : nullptr;
    if (data && data->size() > MediaLibrary::kCopyOnAddOffset) {
        mCopyOnAdd = (*data)[MediaLibrary::kCopyOnAddOffset] != 0;
    }
    miTunesPrefsLastRead = Foundation::Date::now();
}

void SRiTunesCommands::iTunesFinishedLaunching(const Foundation::Notification& notification) {
    const Foundation::Value* name = notification.userInfo().find("NSApplicationName");
    if (!name || !name->string() || *name->string() != MediaLibrary::kApplicationName ||
        mPostponedSaveArgs.size() != 3) {
        return;
    }
    std::vector<std::string> args = std::move(mPostponedSaveArgs);
    mPostponedSaveArgs.clear();
    addFile(&args[0], &args[1], &args[2]);
}
