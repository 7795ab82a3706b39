#pragma once
// The session editor's saving tab: how a finished recording is named (the sample file name and
// the suffix pop-up), where it goes (folder, iTunes library, iPod or another MP3 player) and the
// list of recently chosen save folders. Edits the session in place. Main thread.

#include "Foundation/UserDefaults.h"
#include "MediaLibrary/MusicLibraryApp.h"
#include "SessionModel/SRSession.h"

#include <ctime>
#include <functional>
#include <optional>
#include <string>

class SRSavingTab {
public:
    // Save-location pop-up items by index and what they stand for.
    static constexpr const char* kLocationFolder = "";
    static constexpr const char* kLocationLibrary = MediaLibrary::kSourceLibrary;
    static constexpr const char* kLocationIPod = MediaLibrary::kSourceIPod;
    static constexpr const char* kLocationDevice = MediaLibrary::kSourceDevice;
    static constexpr std::size_t kMaxRecentSaveLocations = 5;

    struct Display {
        int suffixTag = 0;
        bool autoSaveChecked = false;       // the automatic-save box
        bool namingControlsEnabled = false; // naming controls and the save-location chooser
        bool openWithEnabled = false;       // open-file box and open-with pop-up
        std::string sample;                 // the sample file name
        int locationIndex = -1;             // selected save-location item, -1 for none
        std::string iPodTitle;              // title of the iPod item
    };

    using RefreshAll = std::function<void()>;
    // How many MP3 players other than iPods are connected.
    using PlayerCount = std::function<int()>;
    // Shows the "mp3 Player Not Found" alert.
    using Alert = std::function<void()>;

    SRSavingTab(RefreshAll refreshAll, PlayerCount players, Alert alert);

    void setSession(SRSession* session) { mSession = session; }
    // The connected iPod's name, none when there is none.
    void setIpodConnected(std::optional<std::string> name) { mIpodConnected = std::move(name); }
    const std::optional<std::string>& ipodConnected() const { return mIpodConnected; }

    // now: the moment the sample's date and time are taken from, shown in local time.
    Display updateSavingTab(std::time_t now) const;
    // The save-location menu alone: the iPod item's title and the session's location.
    void updateLocationMenu(Display& shown) const;

    // Control actions.
    void appNameBoxClicked(bool checked);
    void prefixBoxClicked(bool checked);
    void updatePrefix(const std::string& text);
    void changeSuffix(int tag);
    void changeSpecifySaveFile(bool autoSaveChecked);
    // Chooses the save-location item; false when it was refused (no MP3 player connected), in
    // which case the pop-up goes back to the session's location.
    bool changeSaveLocation(int index);
    void changeSaveFilePath(const std::string& folder);

    // The suffix tag of a suffix type (0 for none and any unknown value), and back.
    static int suffixTag(const std::optional<std::string>& suffixType);
    static std::string suffixTypeForTag(int tag);
    // The sample file name of the session at that moment, with appName where the recording's
    // name takes the name of the application in front.
    static std::string sampleFileName(const SRSession& session, std::time_t now,
                                      const std::string& appName);
    // The pop-up index of a save location, -1 for one it does not list.
    static int locationIndex(const std::optional<std::string>& location);
    // Remembers a chosen save folder in "RecentSaveLocations": moved to the end, the oldest
    // dropped beyond five.
    static void rememberSaveLocation(Foundation::UserDefaults& defaults, const std::string& path);

private:
    SRSession* mSession = nullptr;
    RefreshAll mRefreshAll;
    PlayerCount mPlayers;
    Alert mAlert;
    std::optional<std::string> mIpodConnected;
};
