#pragma once
// The application's MP3 settings dialog as the session editor runs it for an MP3 session.
// Main thread.

#include "Application/Dialogs/SRLameSettingsController.h"
#include "Sessions/Editor/SRFormatTab.h"

class SRLameSettingsDialog final : public SRMP3SettingsDialog {
public:
    bool getSettings(AudioSettings& settings) override {
        return mController.getSettings(&settings);
    }
    SRLameSettingsController& controller() { return mController; }

private:
    SRLameSettingsController mController;
};
