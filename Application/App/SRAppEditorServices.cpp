#include "SRAppEditorServices.h"

#include "SRLameSettingsDialog.h"
#include "SRLedLevelMeter.h"

SRAppEditorServices::SRAppEditorServices(Foundation::UserDefaults& defaults, Images images,
                                         SRAutoSaveViewController::SourceFactory playlists)
    : mImages(std::move(images)), mChooser(defaults, std::move(playlists)),
      mEqualizer(defaults, mImages) {}

SRSessionEditorServices SRAppEditorServices::services() {
    SRSessionEditorServices services;
    services.makeMeter = [] {
        auto* meter = new SRLedLevelMeter;
        return SRSessionEditorServices::Meter{meter, meter};
    };
    services.mp3Dialog = [] { return std::make_unique<SRLameSettingsDialog>(); };
    services.images = mImages;
    services.saveLocationChooser = &mChooser;
    services.equalizer = &mEqualizer;
    return services;
}
