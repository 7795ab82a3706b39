#pragma once
// What the application lends one session editor: its LED meters, its MP3 settings dialog, a
// save-location chooser and an equalizer panel of the editor's own. The chooser and the
// equalizer live here, so this object must outlive the editor it serves. Main thread.

#include "Sessions/Editor/SRSessionEditorServices.h"
#include "Foundation/UserDefaults.h"
#include "SREditorEqualizer.h"
#include "SRSaveLocationChooserAdapter.h"

class SRAppEditorServices {
public:
    using Images = std::function<std::shared_ptr<AppKit::Image>(const std::string& key)>;

    // images: the application's named images (empty: the platform's images of those names).
    explicit SRAppEditorServices(
        Foundation::UserDefaults& defaults, Images images = {},
        SRAutoSaveViewController::SourceFactory playlists = makeiTunesPlaylistSource);
    SRAppEditorServices(const SRAppEditorServices&) = delete;
    SRAppEditorServices& operator=(const SRAppEditorServices&) = delete;

    // The services to hand to the editor; they refer to this object.
    SRSessionEditorServices services();

    SRSaveLocationChooserAdapter& chooser() { return mChooser; }
    SREditorEqualizer& equalizer() { return mEqualizer; }

private:
    Images mImages;
    SRSaveLocationChooserAdapter mChooser;
    SREditorEqualizer mEqualizer;
};
