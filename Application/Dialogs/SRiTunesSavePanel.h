#pragma once
// The small modal window in which a finished recording bound for the music library (the
// library, an iPod or another player) gets its track's file name and a playlist: a picture of
// the destination, the name field (cleaned as it is typed by SRiTunesSavePanelFormatter) and a
// pop-up of the destination's playlists. Made for one save, run once, then read. Main thread.

#include "AppKit/Button.h"
#include "AppKit/ImageView.h"
#include "AppKit/PopUpButton.h"
#include "AppKit/TextField.h"
#include "AppKit/Window.h"
#include "SRPlaylistSource.h"
#include "SRiTunesSavePanelFormatter.h"

#include <functional>
#include <memory>
#include <string>

class SRiTunesSavePanel {
public:
    using SourceFactory = std::function<std::unique_ptr<SRPlaylistSource>()>;

    // A new panel whose playlists come from the iTunes bridge made for each run.
    static std::unique_ptr<SRiTunesSavePanel> savePanel();

    explicit SRiTunesSavePanel(SourceFactory sources = makeiTunesPlaylistSource);
    ~SRiTunesSavePanel();
    SRiTunesSavePanel(const SRiTunesSavePanel&) = delete;
    SRiTunesSavePanel& operator=(const SRiTunesSavePanel&) = delete;

    void setImage(std::shared_ptr<AppKit::Image> image);
    // Fills the pop-up from the source, runs the window modally and answers whether it was
    // closed with OK; the name field is emptied afterwards.
    bool runModalForSource(const std::string& source);
    void okay();
    void cancel();
    // The name that was in the field when the panel closed.
    const std::string& filename() const { return mFileName; }
    // The selected item's playlist; empty for the library.
    std::string playlist() const;
    void updateiTunesMenuWithSource(const std::string& source);

    AppKit::Window& window() const { return *mWindow; }
    AppKit::TextField& fileNameField() const { return *mFileNameTextField; }
    AppKit::PopUpButton& playlistPopup() const { return *mPlaylistPopup; }
    AppKit::Button& okButton() const { return *mOKButton; }
    AppKit::ImageView& imageView() const { return *miTunesSaveImage; }

private:
    void close(bool okay);
    void nameEdited();

    SourceFactory mSources;
    std::unique_ptr<AppKit::Window> mWindow;
    AppKit::ImageView* miTunesSaveImage = nullptr;
    AppKit::PopUpButton* mPlaylistPopup = nullptr;
    AppKit::TextField* mFileNameTextField = nullptr;
    AppKit::Button* mOKButton = nullptr;
    std::string mFileName;
    bool miTunesOkay = false;
    // Present only while the panel runs.
    std::unique_ptr<SRPlaylistSource> miTunesCommands;
    SRiTunesSavePanelFormatter mFormatter;
    std::string mShownName; // the field's text before the edit being checked
};
