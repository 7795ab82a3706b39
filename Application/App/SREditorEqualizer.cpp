#include "SREditorEqualizer.h"

SREditorEqualizer::SREditorEqualizer(Foundation::UserDefaults& defaults,
                                     SREqualizerController::Images images)
    : mController(defaults, std::move(images)) {}

SREditorEqualizer::~SREditorEqualizer() {
    mController.setDelegate(nullptr);
}

// The editor is the delegate only while it listens: loading a session into the panel before
// then tells nobody.
void SREditorEqualizer::setUpdateHandler(UpdateHandler handler) {
    mUpdate = std::move(handler);
    mController.setDelegate(mUpdate || mPlayThru ? this : nullptr);
}

void SREditorEqualizer::setPlayThruHandler(PlayThruHandler handler) {
    mPlayThru = std::move(handler);
    mController.setDelegate(mUpdate || mPlayThru ? this : nullptr);
}

void SREditorEqualizer::eqUpdated(const Foundation::Dictionary& update) {
    if (mUpdate) {
        mUpdate(&update);
    }
}

void SREditorEqualizer::startPlayThru() {
    if (mPlayThru) {
        mPlayThru(true);
    }
}

void SREditorEqualizer::stopPlayThru() {
    if (mPlayThru) {
        mPlayThru(false);
    }
}
