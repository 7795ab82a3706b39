#include "MediaLibrary/MusicLibraryApp.h"

#include "AppleScript/CompiledScripts.h"
#include "Carbon/HFSPaths.h"
#include "Carbon/LaunchServices.h"
#include "Carbon/Volumes.h"
#include "Foundation/Calendar.h"
#include "Foundation/FileManager.h"
#include "Foundation/Folders.h"
#include "Foundation/PropertyList.h"
#include "Foundation/Value.h"
#include "MediaLibrary/LibraryScriptCommands.h"

#include <algorithm>

namespace MediaLibrary {
namespace {

using Descriptor = NSAppleEventDescriptor;
using Foundation::Dictionary;
namespace FM = Foundation::FileManager;

constexpr OSStatus kNoSuchObject = -1728;

std::string lastComponent(const std::string& path) {
    auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string withoutExtension(const std::string& name) {
    auto dot = name.find_last_of('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

std::optional<std::string> textArgument(const Descriptor& args, std::size_t index) {
    std::optional<Descriptor> item = args.descriptorAtIndex(index);
    return item && item->descriptorType() == typeUnicodeText ? item->stringValue() : std::nullopt;
}

// A name in the folder that nothing bears yet: "name", "name 1", "name 2", ...
std::string freePathInFolder(const std::string& folder, const std::string& name) {
    std::string base = withoutExtension(name);
    std::string extension = name.size() > base.size() ? name.substr(base.size()) : "";
    std::string candidate = folder + "/" + name;
    for (unsigned n = 1; FM::fileExists(candidate, false); ++n) {
        candidate = folder + "/" + base + " " + std::to_string(n) + extension;
    }
    return candidate;
}

bool readCopyOnAdd() {
    std::optional<Foundation::Value> prefs =
        Foundation::PropertyList::readFile(preferencesFilePath());
    const Dictionary* d = prefs ? prefs->dictionary() : nullptr;
    const Foundation::Value* data = d ? d->find(kCopyOnAddKey) : nullptr;
    const Foundation::Bytes* bytes = data ? data->data() : nullptr;
    return bytes && bytes->size() > kCopyOnAddOffset && (*bytes)[kCopyOnAddOffset] != 0;
}

Library loadLibrary() {
    std::optional<Library> library = readLibrary(libraryFilePath());
    if (library) {
        return *library;
    }
    Library fresh;
    fresh.musicFolder = mediaFolder();
    fresh.playlists.push_back({"Library", 1, false, true, {}});
    return fresh;
}

bool openWithDefaultPlayer(const std::string& path) {
    std::string url = LaunchServices::fileURLFromPath(path);
    return !url.empty() && LaunchServices::openURLs({url}, "").has_value();
}

// The folder of a player's volume that its music goes into; none when the volume is no player.
std::optional<std::string> playerMusicFolder(const VolumeInfo& volume) {
    if (volume.mountPoint == "/" || volume.readOnly) {
        return std::nullopt;
    }
    std::string home = FM::expandTilde("~");
    if (home == volume.mountPoint || home.rfind(volume.mountPoint + "/", 0) == 0) {
        return std::nullopt; // the user's own disk
    }
    for (const char* folder : {"/MUSIC", "/Music"}) {
        if (FM::isDirectory(volume.mountPoint + folder)) {
            return volume.mountPoint + folder;
        }
    }
    return std::nullopt;
}

} // namespace

std::string libraryFolder() {
    return Foundation::Folders::musicFolder() + "/iTunes";
}
std::string libraryFilePath() {
    return libraryFolder() + "/iTunes Music Library.xml";
}
std::string preferencesFilePath() {
    return Foundation::Folders::preferencesFolder() + "/com.apple.iTunes.plist";
}
std::string mediaFolder() {
    return libraryFolder() + "/iTunes Media";
}

MusicLibraryApp::MusicLibraryApp() : player_(openWithDefaultPlayer) {
    for (const LibraryCommand& command : kLibraryCommands) {
        std::string name = command.handler;
        AppleScriptRegistry::registerHandler(
            kScriptName, name, [this, name](const Descriptor& args, Dictionary* errorInfo) {
                return handle(name, args, errorInfo);
            });
    }
}

MusicLibraryApp::~MusicLibraryApp() {
    quit();
    AppleScriptRegistry::unregisterScript(kScriptName);
}

void MusicLibraryApp::setPlayer(Player player) {
    player_ = player ? std::move(player) : Player(openWithDefaultPlayer);
}

std::optional<Descriptor> MusicLibraryApp::handle(const std::string& handler,
                                                  const Descriptor& args, Dictionary* errorInfo) {
    using Member = std::optional<Descriptor> (MusicLibraryApp::*)(const Descriptor&, Dictionary*);
    static const std::pair<const char*, Member> kMembers[] = {
        {"checkready", &MusicLibraryApp::checkReady},
        {"numberofdevicesconnected", &MusicLibraryApp::devicesConnected},
        {"getplaylistsstrings", &MusicLibraryApp::playlistStrings},
        {"addfiletoplaylist", &MusicLibraryApp::addFile},
        {"playtrackwithid", &MusicLibraryApp::playTrack},
    };
    if (!running_) {
        return AppleScriptFail(errorInfo, procNotFound,
                               "iTunes got an error: Application isn't running.");
    }
    for (const auto& [name, member] : kMembers) {
        if (handler == name) {
            return (this->*member)(args, errorInfo);
        }
    }
    return AppleScriptFail(errorInfo, errAEEventNotHandled,
                           "iTunes doesn't understand the \"" + handler + "\" message.");
}

void MusicLibraryApp::launch() {
    running_ = true;
    LaunchServices::registerRunningApplication(kApplicationName, libraryFolder());
}

void MusicLibraryApp::quit() {
    running_ = false;
    LaunchServices::unregisterRunningApplication(kApplicationName);
}

bool MusicLibraryApp::writeCopyOnAdd(bool copyOnAdd) {
    Foundation::Bytes data(kPreferenceDataLength, 0);
    data[kCopyOnAddOffset] = copyOnAdd ? 1 : 0;
    FM::createDirectory(Foundation::Folders::preferencesFolder(), true);
    return Foundation::PropertyList::writeFile(preferencesFilePath(),
                                               Dictionary{{kCopyOnAddKey, std::move(data)}},
                                               Foundation::PropertyListFormat::Xml);
}

void MusicLibraryApp::addPlayer(const std::string& mountPath) {
    if (std::find(players_.begin(), players_.end(), mountPath) == players_.end()) {
        players_.push_back(mountPath);
    }
}

void MusicLibraryApp::removePlayer(const std::string& mountPath) {
    players_.erase(std::remove(players_.begin(), players_.end(), mountPath), players_.end());
}

bool MusicLibraryApp::makeIPod(const std::string& mountPath) {
    std::string control = mountPath + kIPodControlFile;
    return FM::createDirectory(control.substr(0, control.find_last_of('/')), true) &&
           FM::writeFileAtomically(control, Foundation::Bytes{});
}

std::vector<std::string> MusicLibraryApp::iPodMounts() const {
    std::vector<std::string> mounts;
    VolumeInfo volume;
    for (std::uint32_t index = 1; Volume_GetIndexed(index, &volume) == noErr; ++index) {
        std::string root = volume.mountPoint == "/" ? "" : volume.mountPoint;
        if (FM::fileExists(root + kIPodControlFile)) {
            mounts.push_back(volume.mountPoint);
        }
    }
    return mounts;
}

std::vector<std::string> MusicLibraryApp::playerFolders() const {
    std::vector<std::string> folders = players_;
    VolumeInfo volume;
    for (std::uint32_t index = 1; Volume_GetIndexed(index, &volume) == noErr; ++index) {
        std::optional<std::string> music = playerMusicFolder(volume);
        if (music && !FM::fileExists(volume.mountPoint + kIPodControlFile)) {
            folders.push_back(*music);
        }
    }
    return folders;
}

std::optional<Descriptor> MusicLibraryApp::checkReady(const Descriptor&, Dictionary*) {
    ++checks_;
    if (notReadyChecks_ > 0) {
        --notReadyChecks_;
        return Descriptor::descriptorWithBoolean(false);
    }
    return Descriptor::descriptorWithBoolean(true);
}

std::optional<Descriptor> MusicLibraryApp::devicesConnected(const Descriptor& args,
                                                            Dictionary* errorInfo) {
    std::optional<std::string> source = textArgument(args, 1);
    if (source == kSourceIPod) {
        return Descriptor::descriptorWithInt32(std::int32_t(iPodMounts().size()));
    }
    if (source == kSourceDevice) {
        return Descriptor::descriptorWithInt32(std::int32_t(playerFolders().size()));
    }
    if (source == kSourceLibrary) {
        return Descriptor::descriptorWithInt32(1);
    }
    return AppleScriptFail(errorInfo, kNoSuchObject, "Can't get source.");
}

std::optional<Descriptor> MusicLibraryApp::playlistStrings(const Descriptor& args,
                                                           Dictionary* errorInfo) {
    std::optional<std::string> source = textArgument(args, 1);
    Descriptor list = Descriptor::listDescriptor();
    if (source == kSourceLibrary) {
        for (const Playlist& playlist : loadLibrary().playlists) {
            list.insertDescriptor(Descriptor::descriptorWithString(playlist.name), 0);
        }
        return list;
    }
    if ((source == kSourceIPod && !iPodMounts().empty()) ||
        (source == kSourceDevice && !playerFolders().empty())) {
        return list; // players keep no playlists of their own here
    }
    return AppleScriptFail(errorInfo, kNoSuchObject, "Can't get source.");
}

std::optional<std::string> MusicLibraryApp::destinationFolder(const std::string& source) const {
    if (source == kSourceIPod) {
        std::vector<std::string> mounts = iPodMounts();
        return mounts.empty() ? std::nullopt
                              : std::optional<std::string>(mounts.front() + "/iPod_Control/Music");
    }
    if (source == kSourceDevice) {
        std::vector<std::string> players = playerFolders();
        return players.empty() ? std::nullopt : std::optional<std::string>(players.front());
    }
    return std::nullopt;
}

std::optional<Descriptor> MusicLibraryApp::addFile(const Descriptor& args, Dictionary* errorInfo) {
    std::optional<std::string> hfsPath = textArgument(args, 1);
    std::optional<std::string> source = textArgument(args, 2);
    std::optional<std::string> playlistName = textArgument(args, 3);
    if (!hfsPath || !source || !playlistName) {
        return AppleScriptFail(errorInfo, errAECoercionFail, "Can't make the arguments text.");
    }
    if (addFails_) {
        return AppleScriptFail(errorInfo, errOSAScriptError, "iTunes got an error.");
    }
    std::optional<std::string> path = HFSPath_ToPOSIX(*hfsPath, false);
    std::optional<Foundation::FileAttributes> attributes =
        path ? FM::attributesOfItem(*path, true) : std::nullopt;
    if (!attributes || attributes->type != Foundation::FileType::Regular) {
        return AppleScriptFail(errorInfo, -43, "File " + *hfsPath + " wasn't found.");
    }
    Library library = loadLibrary();
    std::string location = *path;
    if (*source == kSourceLibrary) {
        if (readCopyOnAdd()) {
            FM::createDirectory(mediaFolder(), true);
            location = freePathInFolder(mediaFolder(), lastComponent(*path));
        }
    } else if (std::optional<std::string> folder = destinationFolder(*source)) {
        FM::createDirectory(*folder, true);
        location = freePathInFolder(*folder, lastComponent(*path));
    } else {
        return AppleScriptFail(errorInfo, kNoSuchObject, "Can't get source " + *source + ".");
    }
    if (location != *path && !FM::copyItem(*path, location)) {
        return AppleScriptFail(errorInfo, -36, "The file couldn't be copied.");
    }
    Track track{library.nextTrackID(), withoutExtension(lastComponent(*path)), location,
                std::int64_t(attributes->size), Foundation::Date::now()};
    if (*source == kSourceLibrary) {
        Playlist* playlist = playlistName->empty() ? nullptr : library.playlist(*playlistName);
        if (playlist && playlist->smart) {
            return AppleScriptFail(errorInfo, errOSAScriptError,
                                   "Can't add tracks to a smart playlist.");
        }
        if (!playlistName->empty() && !playlist) {
            library.playlists.push_back(
                {*playlistName, library.nextPlaylistID(), false, false, {}});
            playlist = &library.playlists.back();
        }
        if (playlist) {
            playlist->trackIDs.push_back(track.trackID);
        }
        for (Playlist& p : library.playlists) {
            if (p.master) {
                p.trackIDs.push_back(track.trackID);
            }
        }
        library.tracks.push_back(track);
        FM::createDirectory(libraryFolder(), true);
        if (!writeLibrary(libraryFilePath(), library)) {
            return AppleScriptFail(errorInfo, -36, "The library couldn't be saved.");
        }
    }
    Descriptor answer = Descriptor::listDescriptor();
    answer.insertDescriptor(
        Descriptor::descriptorWithString(HFSPath_FromPOSIX(location, false).value_or("")), 0);
    answer.insertDescriptor(Descriptor::descriptorWithInt32(std::int32_t(track.trackID)), 0);
    answer.insertDescriptor(Descriptor::descriptorWithString(track.name), 0);
    answer.insertDescriptor(Descriptor::descriptorWithString(
                                Foundation::Calendar::format(track.dateAdded, kDateAddedFormat)),
                            0);
    answer.insertDescriptor(Descriptor::descriptorWithInt32(std::int32_t(track.size)), 0);
    return answer;
}

std::optional<Descriptor> MusicLibraryApp::playTrack(const Descriptor& args,
                                                     Dictionary* errorInfo) {
    std::optional<Descriptor> id = args.descriptorAtIndex(1);
    Library library = loadLibrary();
    const Track* track = id ? library.track(id->int32Value()) : nullptr;
    if (!track) {
        return AppleScriptFail(errorInfo, kNoSuchObject, "Can't get track.");
    }
    played_.push_back(track->trackID);
    if (!player_(track->location)) {
        return AppleScriptFail(errorInfo, -43, "The track's file couldn't be played.");
    }
    return Descriptor::nullDescriptor();
}

} // namespace MediaLibrary
