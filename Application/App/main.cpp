// The application: one instance per user; a second start hands its file arguments to the
// running one and ends.

#include "Sessions/Editor/SRSoundCompressionDialogWidget.h"
#include "Foundation/UserDefaults.h"
#include "MediaLibrary/LibraryScript.h"
#include "SonarelApp.h"

int main(int argc, char** argv) {
    Foundation::UserDefaults::setStandardIdentifier(kSRBundleIdentifier);
    // The script through which the bridge to the music library tells its application.
    MediaLibrary::installLibraryScript();
    // The settings buttons of the QuickTime formats open the sound-compression dialog on screen.
    SRSoundCompressionPresenter_Install();
    SonarelAppOptions options;
    options.singleInstance = kSRBundleIdentifier;
    SonarelApp app(argc, argv, std::move(options));
    app.awakeFromNib();
    return app.runApplication();
}
