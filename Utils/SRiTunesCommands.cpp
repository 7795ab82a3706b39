#include "Utils/SRiTunesCommands.h"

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

#include <sys/stat.h>

namespace FM = Foundation::FileManager;
using Descriptor = NSAppleEventDescriptor;

namespace {

constexpr const char* kScriptName = "itunesscripts";
constexpr const char* kApplicationName = "iTunes";
constexpr const char* kIPodControlFile = "/iPod_Control/iTunes/iTunesControl";
constexpr const char* kCopyOnAddKey = "pref:129:Preferences";
constexpr std::size_t kCopyOnAddOffset = 2489;
// The natural-language form in which the library answers a track's date added.
constexpr const char* kDateAddedFormat = "%A, %B %d, %Y %H:%M:%S";
// Bounds on the library file's playlists, which come from outside.
constexpr std::size_t kMaxPlaylists = 20000;
constexpr std::size_t kMaxPlaylistName = 4096;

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
    _scripts = NSAppleScript::compiledScriptNamed(kScriptName, &errors);
    if (!_scripts && !errors.empty()) {
        VXErrorUtils::dumpErrors(&errors);
    }
}

std::optional<Descriptor> SRiTunesCommands::call(const char* handler, const Descriptor& arguments) {
    loadScript();
    Foundation::Dictionary errors;
    std::optional<Descriptor> result;
    if (_scripts) {
        result = _scripts->callHandler(handler, arguments, &errors);
    } else {
        errors = AppleScriptErrorInfo(errOSASystemError, "The script could not be loaded.");
    }
    if (!result) {
        VXErrorUtils::dumpErrors(&errors);
    }
    return result;
}

std::optional<Descriptor> SRiTunesCommands::checkReady(unsigned n) {
    Descriptor arguments = Descriptor::listDescriptor();
    arguments.insertDescriptor(Descriptor::descriptorWithInt32(std::int32_t(n)), 0);
    return call("checkready", arguments);
}

bool SRiTunesCommands::iTunesIsReady(unsigned n) {
    std::optional<Descriptor> result = checkReady(n);
    return result && result->booleanValue();
}

void SRiTunesCommands::giveUpWaiting(const std::string& why) {
    SRAppServices::shared().logError(Foundation::localizedString("iTunes Needs Your Attention"),
                                     Foundation::localizedString(why));
}

bool SRiTunesCommands::makeSureiTunesIsReady() {
    bool ready = iTunesIsReady(6);
    if (mKeepCheckingTimer) {
        mKeepCheckingTimer->invalidate();
    }
    Foundation::RunLoop& loop = Foundation::RunLoop::main();
    mKeepCheckingTimer = loop.scheduleTimer(kReadyPollInterval, true, Foundation::kCommonModes,
                                            [this](Foundation::Timer&) { checkAgain(); });
    // The library may never answer (not installed, not running): the wait is bounded.
    Foundation::Date deadline = loop.now().addingTimeInterval(kReadyWaitLimit);
    while (!ready) {
        if (iTunesIsReady(1)) {
            ready = true;
            break;
        }
        if (loop.now() >= deadline) {
            giveUpWaiting("iTunes did not become ready; the request was abandoned.");
            break;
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
    if (probe.iTunesIsReady(1)) {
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
    return result ? unsigned(result->int32Value()) : 0;
}

std::optional<Descriptor>
SRiTunesCommands::getPlaylistsStringsFromSource(const std::string& source) {
    return callWithSource("getplaylistsstrings", source);
}

std::vector<std::string> SRiTunesCommands::getPlaylistsFromSource(const std::string& source) {
    std::vector<std::string> names;
    std::optional<Descriptor> list = getPlaylistsStringsFromSource(source);
    for (std::size_t i = 1; list && i <= list->numberOfItems(); ++i) {
        names.push_back(list->descriptorAtIndex(i)->stringValue().value_or(""));
    }
    return names;
}

std::vector<std::string> SRiTunesCommands::getLibraryPlaylists() {
    if (SRUtils::isApplicationRunning(kApplicationName)) {
        return getPlaylistsFromSource("library");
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
        if (FM::fileExists(root + kIPodControlFile)) {
            auto slash = volume.mountPoint.find_last_of('/');
            return volume.mountPoint.substr(slash + 1);
        }
    }
    return std::nullopt;
}

void SRiTunesCommands::playTrackWithID(std::uint32_t trackID) {
    Descriptor arguments = Descriptor::listDescriptor();
    arguments.insertDescriptor(Descriptor::descriptorWithInt32(std::int32_t(trackID)), 0);
    call("playtrackwithid", arguments);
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
    makeSureiTunesIsReady();
    loadScript();
    std::optional<Descriptor> result;
    if (_scripts) {
        Foundation::Dictionary errors;
        result = _scripts->callHandler("addfiletoplaylist", arguments, &errors);
        if (!result && *source != "iPod" && *source != "device") {
            VXErrorUtils::dumpErrors(&errors);
        }
    }
    if (!result) {
        if (*source == "iPod" || *source == "device") {
            const std::string library = "library", none;
            return addFile(path, &library, &none);
        }
        SRAppServices::shared().logError(
            Foundation::localizedString("Error adding file to playlist."),
            Foundation::localizedString("Unable to find: ") + *path);
        SRAppServices::shared().showLog();
        return false;
    }
    auto item = [&](std::size_t i) { return result->descriptorAtIndex(i).value_or(Descriptor()); };
    std::string copyPath =
        SRUtils::posixPathFromHFSPath(item(1).stringValue().value_or(""), false).value_or("");
    std::int32_t trackID = item(2).int32Value();
    std::string name = item(3).stringValue().value_or("");
    Foundation::Date added =
        Foundation::Calendar::parse(item(4).stringValue().value_or(""), kDateAddedFormat)
            .value_or(Foundation::Date::now());
    std::int32_t size = item(5).int32Value();
    if (copyOnAdd()) {
        Foundation::NotificationCenter::defaultCenter().post(
            SR_Add_File_History, this,
            Foundation::Dictionary{{SR_File_Path, copyPath},
                                   {SR_iTunes_Track_DB_ID, trackID},
                                   {SR_iTunes_Track_Name, name},
                                   {SR_iTunes_Track_Date_Added, added},
                                   {SR_iTunes_Track_Size, size}});
    }
    // The library holds its own copy: the recording goes only once that copy is really there
    // and is not the recording itself.
    std::string original = FM::expandTilde(*path);
    if (copyOnAdd() && isAnotherExistingFile(copyPath, original)) {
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
    const Foundation::Value* value = d ? d->find(kCopyOnAddKey) : nullptr;
    const Foundation::Bytes* data = value ? value->data() : nullptr;
    if (data && data->size() > kCopyOnAddOffset) {
        mCopyOnAdd = (*data)[kCopyOnAddOffset] != 0;
    }
    miTunesPrefsLastRead = Foundation::Date::now();
}

void SRiTunesCommands::iTunesFinishedLaunching(const Foundation::Notification& notification) {
    const Foundation::Value* name = notification.userInfo.find("NSApplicationName");
    if (!name || !name->string() || *name->string() != kApplicationName ||
        mPostponedSaveArgs.size() != 3) {
        return;
    }
    std::vector<std::string> args = std::move(mPostponedSaveArgs);
    mPostponedSaveArgs.clear();
    addFile(&args[0], &args[1], &args[2]);
}
