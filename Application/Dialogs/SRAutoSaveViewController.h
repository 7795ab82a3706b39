#pragma once
// The session editor's save-location chooser: inside a parent view of the editor it shows
// either the folder view (recent save folders, the Desktop, the Music folder, the current
// folder and "Other...") or, for a music-library destination, the playlist view of that
// source. The folder and the playlist are kept apart from the location, so switching the
// location back and forth changes neither. Main thread.

#include "AppKit/PopUpButton.h"
#include "AppKit/TextField.h"
#include "AppKit/View.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/UserDefaults.h"
#include "SRPlaylistSource.h"

#include <QPointer>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class SRAutoSaveViewController {
public:
    using SourceFactory = std::function<std::unique_ptr<SRPlaylistSource>()>;

    explicit SRAutoSaveViewController(
        Foundation::UserDefaults& defaults = Foundation::UserDefaults::standard(),
        SourceFactory sources = makeiTunesPlaylistSource);
    ~SRAutoSaveViewController();
    SRAutoSaveViewController(const SRAutoSaveViewController&) = delete;
    SRAutoSaveViewController& operator=(const SRAutoSaveViewController&) = delete;

    // Empty or none: a folder on disk; otherwise "library", "iPod" or "device". Rebuilds and
    // shows the matching view.
    void setSaveLocation(const std::optional<std::string>& location);
    // The editor's view that holds whichever view is shown.
    void setParentView(AppKit::View* parent);
    void showFolderListView();
    void showiTunesView();
    AppKit::View* folderView() const { return mFolderView; }
    AppKit::View* iTunesView() const { return miTunesView; }

    std::string folderPath() const { return mFolderPath; }
    void setFolderPath(const std::string& path) { mFolderPath = path; }
    std::string playlist() const { return mPlaylist; }
    void setPlaylist(const std::string& playlist) { mPlaylist = playlist; }
    bool addToPlaylist() const { return false; }
    bool enabled() const { return mEnabled; }
    void setEnabled(bool enabled);

    void changeFolderPath();
    void changePlaylist();
    void updateFoldersMenu();
    void updatePlaylistMenuWithSource(const std::string& source);
    // Opens the folder panel as a sheet on the parent view's window.
    void chooseSaveFolderClicked();
    // The end of the folder panel: with 1 the path becomes the current folder (and is
    // remembered); with any code the folder pop-up is rebuilt.
    void openPanelDidEnd(int returnCode, const std::string& chosenPath);

    AppKit::PopUpButton& folderListPopup() const { return *mFolderListPopup; }
    AppKit::PopUpButton& playlistPopup() const { return *mPlaylistPopup; }
    AppKit::TextField& folderListLabel() const { return *mFolderListLabel; }
    AppKit::TextField& playlistLabel() const { return *mPlaylistLabel; }
    // The index of the "Other..." item of the folder pop-up.
    int otherItemIndex() const { return mFolderListPopup->numberOfItems() - 1; }

private:
    void showView(AppKit::View* shown, AppKit::View* other);

    Foundation::UserDefaults& mDefaults;
    std::optional<std::string> mLocation;
    std::string mFolderPath;
    std::string mPlaylist;
    QPointer<AppKit::View> miTunesView;
    AppKit::PopUpButton* mPlaylistPopup = nullptr;
    AppKit::TextField* mPlaylistLabel = nullptr;
    QPointer<AppKit::View> mFolderView;
    AppKit::PopUpButton* mFolderListPopup = nullptr;
    AppKit::TextField* mFolderListLabel = nullptr;
    std::unique_ptr<SRPlaylistSource> miTunesCommands;
    QPointer<AppKit::View> mParentView;
    bool mEnabled = true;
    Foundation::ObserverToken mActiveObserver;
    std::shared_ptr<void> mPanel; // the folder panel while it is up
};
