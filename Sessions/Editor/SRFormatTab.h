#pragma once
// The session editor's format tab: the file format of the session's recordings and its encoder
// settings. MP3 settings go through the MP3 settings dialog (made by the application on first
// use); the QuickTime formats through the standard sound-compression dialog. Edits the session
// in place. Main thread.

#include "SessionModel/SRSession.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

// The MP3 settings dialog as the editor uses it; the application supplies it.
class SRMP3SettingsDialog {
public:
    virtual ~SRMP3SettingsDialog() = default;
    // Shows the dialog over the record; true when the user pressed OK (the record then holds
    // the user's settings), false with the record unchanged otherwise.
    virtual bool getSettings(AudioSettings& settings) = 0;
};

class SRFormatTab {
public:
    // Format pop-up tags.
    enum Tag : int { kMovie = 0, kMPEG4 = 1, kAIFF = 2, kMP3 = 3, kBookmarkableMPEG4 = 4 };

    // What the tab shows.
    struct Display {
        std::string compressorName;
        std::string settingsText;
        std::optional<int> selectedTag; // none for a format the pop-up does not list
    };

    using RefreshAll = std::function<void()>;
    // Runs the sound-compression dialog: same contract as SoundCompression_RequestSettings.
    using SettingsRequester = std::function<OSStatus(QTAtomContainer*, std::uint32_t kind)>;
    using MP3DialogFactory = std::function<std::unique_ptr<SRMP3SettingsDialog>()>;

    // refreshAll is called whenever every tab of the editor must show the session again.
    explicit SRFormatTab(RefreshAll refreshAll);

    // The session being edited (not owned; nullptr while none is held).
    void setSession(SRSession* session) { mSession = session; }
    void setSettingsRequester(SettingsRequester requester) { mRequester = std::move(requester); }
    void setMP3DialogFactory(MP3DialogFactory factory) { mMP3Factory = std::move(factory); }

    Display updateFormatTab() const;
    // The format pop-up chose the item with the tag; unknown tags change nothing.
    void changeFileFormat(int tag);
    // The settings button.
    void soundSettingsClicked();

    // The format change without dialog or refresh for the codes 0..3 (the bookmarkable flag is
    // left alone); other codes change nothing.
    static void changeFileFormatNoGUI(SRSession& session, int code);
    // The settings kind of a format name.
    static std::uint32_t kindForFormat(const std::string& format);

private:
    SRSession* mSession = nullptr;
    RefreshAll mRefreshAll;
    SettingsRequester mRequester;
    MP3DialogFactory mMP3Factory;
    std::unique_ptr<SRMP3SettingsDialog> mMP3Dialog;
};
