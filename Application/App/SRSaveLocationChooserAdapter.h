#pragma once
// The application's save-location chooser (folders, or the playlists of a music-library
// destination) as the session editor feeds and reads it. Main thread.

#include "Application/Dialogs/SRAutoSaveViewController.h"
#include "Sessions/Editor/SRSessionEditorServices.h"

class SRSaveLocationChooserAdapter final : public SRSaveLocationChooser {
public:
    explicit SRSaveLocationChooserAdapter(
        Foundation::UserDefaults& defaults,
        SRAutoSaveViewController::SourceFactory sources = makeiTunesPlaylistSource)
        : mController(defaults, std::move(sources)) {}

    void setParentView(AppKit::View* parent) override { mController.setParentView(parent); }
    void setFolderPath(const std::string& path) override { mController.setFolderPath(path); }
    void setPlaylist(const std::string& playlist) override { mController.setPlaylist(playlist); }
    void setSaveLocation(const std::optional<std::string>& location) override {
        mController.setSaveLocation(location);
    }
    void setEnabled(bool enabled) override { mController.setEnabled(enabled); }
    std::string folderPath() const override { return mController.folderPath(); }
    std::string playlist() const override { return mController.playlist(); }
    bool addToPlaylist() const override { return mController.addToPlaylist(); }

    SRAutoSaveViewController& controller() { return mController; }

private:
    SRAutoSaveViewController mController;
};
