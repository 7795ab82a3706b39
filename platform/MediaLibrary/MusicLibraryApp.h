#pragma once
// The music-library application, played in-process: its library folder under the user's music
// folder with "iTunes Music Library.xml", its preference file with the copy-on-add flag, the
// handlers of the "itunesscripts" compiled script, iPods (mounted volumes holding
// "/iPod_Control/iTunes/iTunesControl") and the other players it is told about. While it runs
// it is listed among the running applications as "iTunes". One at a time; main thread.

#include "AppleScript/AppleEventDescriptor.h"
#include "MediaLibrary/LibraryFile.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace MediaLibrary {

inline constexpr const char* kApplicationName = "iTunes";
inline constexpr const char* kScriptName = "itunesscripts";
inline constexpr const char* kIPodControlFile = "/iPod_Control/iTunes/iTunesControl";
// The preference data's copy-on-add flag and the data's length.
inline constexpr std::size_t kCopyOnAddOffset = 2489;
inline constexpr std::size_t kPreferenceDataLength = 4096;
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
    void installHandler(const char* name,
                        std::optional<NSAppleEventDescriptor> (MusicLibraryApp::*member)(
                            const NSAppleEventDescriptor&, Foundation::Dictionary*));
    std::vector<std::string> iPodMounts() const;
    std::optional<std::string> destinationFolder(const std::string& source) const;

    bool running_ = false;
    bool addFails_ = false;
    unsigned notReadyChecks_ = 0;
    unsigned checks_ = 0;
    std::vector<std::string> players_;
    std::vector<std::int64_t> played_;
};

} // namespace MediaLibrary
