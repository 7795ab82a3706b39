#pragma once
// The MP3 settings dialog: a main window (channels, sample size, sample rate) and an options
// window opened from it (bit rate, encoder quality, encoding type), both run modally through
// the application object, the options nested in the main window's run. The controls show and
// change an SRLameSettingsModel, which decides what goes back to the caller. Main thread.

#include "AppKit/Button.h"
#include "AppKit/PopUpButton.h"
#include "AppKit/Window.h"
#include "SRLameSettingsModel.h"

#include <memory>
#include <vector>

class SRLameSettingsController {
public:
    SRLameSettingsController();
    ~SRLameSettingsController();
    SRLameSettingsController(const SRLameSettingsController&) = delete;
    SRLameSettingsController& operator=(const SRLameSettingsController&) = delete;

    // Runs the dialog on the record; true when the main window was closed with OK. The record
    // holds the edited values then, else the values it came with.
    bool getSettings(AudioSettings* settings);

    void okay();
    void cancel();
    // Runs the options window (nested modal run).
    void showOptions();
    void optionsOkay();
    void optionsCancel();

    AppKit::Window& mainWindow() const { return *mMainWindow; }
    AppKit::Window& optionsWindow() const { return *mOptionsWindow; }
    const SRLameSettingsModel& model() const { return mModel; }
    // The controls, by the record field they set.
    const std::vector<AppKit::Button*>& channelsRadio() const { return mChannelsRadio; }
    const std::vector<AppKit::Button*>& sampleSizeRadio() const { return mSampleSizeRadio; }
    AppKit::PopUpButton& sampleRatePopUp() const { return *mSampleRatePopUp; }
    AppKit::PopUpButton& bitRatePopUp() const { return *mBitRatePopUp; }
    AppKit::PopUpButton& encoderQualityPopUp() const { return *mEncoderQualityPopUp; }
    AppKit::PopUpButton& encodingTypePopUp() const { return *mEncodingTypePopUp; }

private:
    std::vector<AppKit::Button*> makeRadio(AppKit::View* parent, float y,
                                           SRLameSettingsModel::Control& control);
    AppKit::PopUpButton* makePopUp(AppKit::View* parent, float y,
                                   const SRLameSettingsModel::Control& control);
    void buildMainWindow();
    void buildOptionsWindow();
    // Shows the model's selections in the controls; the pop-ups are read back at OK.
    void show();

    SRLameSettingsModel mModel;
    std::unique_ptr<AppKit::Window> mMainWindow;
    std::unique_ptr<AppKit::Window> mOptionsWindow;
    std::vector<AppKit::Button*> mChannelsRadio;
    std::vector<AppKit::Button*> mSampleSizeRadio;
    AppKit::PopUpButton* mSampleRatePopUp = nullptr;
    AppKit::PopUpButton* mBitRatePopUp = nullptr;
    AppKit::PopUpButton* mEncoderQualityPopUp = nullptr;
    AppKit::PopUpButton* mEncodingTypePopUp = nullptr;
    // Present in the layout; neither set nor read.
    AppKit::PopUpButton* mCompressorPopUp = nullptr;
};
