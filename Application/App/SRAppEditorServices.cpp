#include "SRAppEditorServices.h"

#include "SRLameSettingsDialog.h"
#include "SRLedLevelMeter.h"

SRAppEditorServices::SRAppEditorServices(Foundation::UserDefaults& defaults,
                                         SRAutoSaveViewController::SourceFactory playlists)
    : mChooser(defaults, std::move(playlists)), mEqualizer(defaults) {}

SRSessionEditorServices SRAppEditorServices::services() {
    SRSessionEditorServices services;
    services.makeMeter = [] {
        auto* meter = new SRLedLevelMeter;
        return SRSessionEditorServices::Meter{meter, meter};
    };
    services.mp3Dialog = [] { return std::make_unique<SRLameSettingsDialog>(); };
    services.saveLocationChooser = &mChooser;
    services.equalizer = &mEqualizer;
    return services;
}
