#pragma once
// SRiTunesCommands: the bridge to the music library. It lists playlists, adds finished
// recordings to the library, an iPod or another player (optionally into a playlist), plays a
// track, finds a connected iPod, and reads the library's copy-on-add setting and its playlists
// straight from its files. Calls go through handlers of the "itunesscripts" compiled script.
// Main thread.

#include "AppleScript/CompiledScripts.h"
#include "Foundation/Date.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/Timer.h"
#include "Utils/SRDefaultPanel.h"
#include "Utils/SRHistoryKeys.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The image of the music library that its panels show.
inline constexpr const char* kSRiTunesImage = "itunes_64x64";

// The small panel shown while the library application is not ready. The default one has no
// window: it runs the main run loop in the modal-panel mode until closed or the deadline.
class SRiTunesWaitingPanel {
public:
    virtual ~SRiTunesWaitingPanel() = default;
    // Shows the panel and runs it modally until close() or the deadline; false when the user
    // cancelled.
    virtual bool runModal(const std::string& title, const std::string& message,
                          Foundation::Date deadline) = 0;
    // Ends the modal run and orders the panel out.
    virtual void close() = 0;
};

inline constexpr const char* SR_Add_File_History = "SR_Add_File_History";

class SRiTunesCommands {
public:
    // How long readiness is waited for before giving up (and logging it).
    static constexpr double kReadyWaitLimit = 60.0;
    static constexpr double kReadyPollInterval = 1.0;

    SRiTunesCommands();
    ~SRiTunesCommands();
    SRiTunesCommands(const SRiTunesCommands&) = delete;
    SRiTunesCommands& operator=(const SRiTunesCommands&) = delete;

    // Replaces the waiting panel (the application gives one with a window); nullptr restores
    // the one without a window.
    void setWaitingPanel(std::shared_ptr<SRiTunesWaitingPanel> panel);
    // What every bridge made from now on shows while it waits (the application gives its
    // windowed panel at start-up); an empty factory restores the windowless one.
    using WaitingPanelFactory = SRDefaultPanel<SRiTunesWaitingPanel>::Factory;
    static void setDefaultWaitingPanel(WaitingPanelFactory factory);
    const std::shared_ptr<SRiTunesWaitingPanel>& waitingPanel() const { return mPanel; }

    // Loads the script once; a failure is dumped and tried again on the next call.
    void loadScript();
    // The answer of "checkready"; none when the question failed, with the script's error
    // dictionary in *errors when given (else it is dumped).
    std::optional<NSAppleEventDescriptor> checkReady(unsigned n,
                                                     Foundation::Dictionary* errors = nullptr);
    // Whether the library is ready; when the question itself failed (the library's program is
    // known not to come), why in *failure when given.
    bool iTunesIsReady(unsigned n, std::optional<std::string>* failure = nullptr);
    // Returns once the library answers ready: true; false after the user cancelled, the wait
    // limit passed or the library's program is known not to come (each logged).
    bool makeSureiTunesIsReady();
    // One readiness poll of the timer.
    void checkAgain();
    // Closes the waiting panel when one is shown.
    void okay();

    unsigned numDevicesConnected(const std::string& source);
    std::optional<NSAppleEventDescriptor> getPlaylistsStringsFromSource(const std::string& source);
    std::vector<std::string> getPlaylistsFromSource(const std::string& source);
    std::vector<std::string> getLibraryPlaylists();
    const std::vector<std::string>& getLibraryPlaylistsXML();
    // The name of the first mounted volume that is an iPod, or none.
    std::optional<std::string> ipodConnected();
    void playTrackWithID(std::uint32_t trackID);
    // True when the file was added. With copy on add the recording's file is removed once the
    // library's own copy exists as another file.
    bool addFile(const std::string* path, const std::string* source, const std::string* playlist);
    bool copyOnAdd();
    void updateCopyOnAdd();
    // The launch of the library application: runs an add that waited for it.
    void iTunesFinishedLaunching(const Foundation::Notification& notification);

private:
    std::optional<NSAppleEventDescriptor> callWithSource(const char* handler,
                                                         const std::string& source);
    std::optional<NSAppleEventDescriptor> call(const char* handler,
                                               const NSAppleEventDescriptor& arguments,
                                               Foundation::Dictionary* errors = nullptr);
    // Logs the end of the wait; reason, when given, is added to the message.
    void giveUpWaiting(const std::string& why, const std::optional<std::string>& reason = {});

    std::unique_ptr<NSAppleScript> _scripts;
    std::optional<std::vector<std::string>> mLibraryList;
    std::optional<Foundation::Date> mLastLibraryLoad;
    std::vector<std::string> mPostponedSaveArgs;
    bool mNotReadyAlert = false; // the waiting panel is shown
    std::shared_ptr<Foundation::Timer> mKeepCheckingTimer;
    std::optional<Foundation::Date> miTunesPrefsLastRead;
    bool mCopyOnAdd = false;
    std::shared_ptr<SRiTunesWaitingPanel> mPanel;
};
