#pragma once
// The music-library application: its library folder under the user's music folder with
// "iTunes Music Library.xml", its preference file with the copy-on-add flag, the handlers of
// the "itunesscripts" compiled script, iPods (mounted volumes holding
// "/iPod_Control/iTunes/iTunesControl") and other players (mounted volumes, other than the one
// of the root or of the home folder, whose top folder holds "MUSIC" or "Music"; and those it
// is told about). Playing a track opens its file with the desktop's default player. The
// library program serves it to scripts of other processes; in-process, its handlers are
// installed under the script's name, and while it runs it is listed among the running
// applications as "iTunes". One at a time; main thread.

#include "AppleScript/AppleEventDescriptor.h"
#include "MediaLibrary/LibraryFile.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace MediaLibrary {

inline constexpr const char* kApplicationName = "iTunes";
inline constexpr const char* kScriptName = "itunesscripts";
inline constexpr const char* kIPodControlFile = "/iPod_Control/iTunes/iTunesControl";
// The preference file's key of the data that holds the copy-on-add flag; the flag's offset in
// the data and the data's length.
inline constexpr const char* kCopyOnAddKey = "pref:129:Preferences";
inline constexpr std::size_t kCopyOnAddOffset = 2489;
inline constexpr std::size_t kPreferenceDataLength = 4096;
// The sources the script adds to and counts: the library itself, a connected iPod and another
// player.
inline constexpr const char* kSourceLibrary = "library";
inline constexpr const char* kSourceIPod = "iPod";
inline constexpr const char* kSourceDevice = "device";
// The natural-language form of "date added" in the add handler's answer.
inline constexpr const char* kDateAddedFormat = "%A, %B %d, %Y %H:%M:%S";

// Paths computed from the environment at each call.
std::string libraryFolder();       // <music folder>/iTunes
std::string libraryFilePath();     // <library folder>/iTunes Music Library.xml
std::string preferencesFilePath(); // <preferences folder>/com.apple.iTunes.plist
std::string mediaFolder();         // <library folder>/iTunes Media, where copies go

class MusicLibraryApp {
public:
    // Installs the script's handlers; the application does not run yet.
    MusicLibraryApp();
    ~MusicLibraryApp();
    MusicLibraryApp(const MusicLibraryApp&) = delete;
    MusicLibraryApp& operator=(const MusicLibraryApp&) = delete;

    // Starts and quits the application. Handlers fail with "not running" while it is quit.
    void launch();
    void quit();
    bool isRunning() const { return running_; }

    // "checkready" answers not ready for the next n questions.
    void setNotReadyForChecks(unsigned n) { notReadyChecks_ = n; }
    // Every add fails with a script error while set.
    void setAddFails(bool fails) { addFails_ = fails; }
    // Writes the preference file with the copy-on-add flag.
    static bool writeCopyOnAdd(bool copyOnAdd);
    // Opens a track's file to play it; the default asks the desktop for the file's player.
    using Player = std::function<bool(const std::string& path)>;
    void setPlayer(Player player);
    // Runs a handler of the script by name with its argument list: its result, or none with
    // *errorInfo filled (as the in-process script answers).
    std::optional<NSAppleEventDescriptor> handle(const std::string& handler,
                                                 const NSAppleEventDescriptor& arguments,
                                                 Foundation::Dictionary* errorInfo);
    // Other MP3 players, by the folder that stands for each (copies of added files go there).
    void addPlayer(const std::string& mountPath);
    void removePlayer(const std::string& mountPath);
    // Gives the root folder of a volume the iPod's control file.
    static bool makeIPod(const std::string& mountPath);

    // What the handlers did, for tests and diagnostics.
    std::vector<std::int64_t> playedTrackIDs() const { return played_; }
    unsigned checkCount() const { return checks_; }

private:
    std::optional<NSAppleEventDescriptor> checkReady(const NSAppleEventDescriptor& arguments,
                                                     Foundation::Dictionary* errorInfo);
    std::optional<NSAppleEventDescriptor> devicesConnected(const NSAppleEventDescriptor& args,
                                                           Foundation::Dictionary* errorInfo);
    std::optional<NSAppleEventDescriptor> playlistStrings(const NSAppleEventDescriptor& args,
                                                          Foundation::Dictionary* errorInfo);
    std::optional<NSAppleEventDescriptor> addFile(const NSAppleEventDescriptor& args,
                                                  Foundation::Dictionary* errorInfo);
    std::optional<NSAppleEventDescriptor> playTrack(const NSAppleEventDescriptor& args,
                                                    Foundation::Dictionary* errorInfo);
    std::vector<std::string> iPodMounts() const;
    // The folders the music of each player goes into: those told about, then recognised ones.
    std::vector<std::string> playerFolders() const;
    std::optional<std::string> destinationFolder(const std::string& source) const;

    bool running_ = false;
    bool addFails_ = false;
    unsigned notReadyChecks_ = 0;
    unsigned checks_ = 0;
    std::vector<std::string> players_;
    std::vector<std::int64_t> played_;
    Player player_;
};

} // namespace MediaLibrary
