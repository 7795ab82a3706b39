#pragma once
// What the MP3 settings dialog edits, without its windows: the record as it came in, the record
// being edited, and the choices of each control (a title and a tag, the tag being the value
// stored) with the one selected. Selecting by a value for which no choice exists leaves a radio
// group on its previous choice and a pop-up without a selection (which then stores 0).
// No user interface; main thread.

#include "Utils/AudioSettings.h"

#include <string>
#include <vector>

class SRLameSettingsModel {
public:
    struct Choice {
        std::string title;
        int tag = 0;
    };
    struct Control {
        std::vector<Choice> choices;
        int selected = -1;
        bool radio = false;
        // Selects the choice whose tag is value (see above).
        void selectTag(long long value);
        // The selected choice's tag; 0 when none is selected.
        int selectedTag() const;
    };

    SRLameSettingsModel();

    // Main window: channels, sample size, sample rate (Hz).
    Control channels;
    Control sampleSize;
    Control sampleRate;
    // Options window: bit rate (kbit/s), encoder quality, encoding type.
    Control bitRate;
    Control encoderQuality;
    Control encodingType;

    // Starts editing a copy of the record and selects the main window's choices.
    void begin(const AudioSettings& settings);
    // The main window's OK: takes channels, sample size and rate (shifted into 16.16).
    void okay();
    void cancel() { mOkay = false; }
    // Selects the options' choices from the record being edited.
    void beginOptions();
    // The options window's OK: takes bit rate, quality and encoding type.
    void optionsOkay();
    // What the caller gets: the edited record after OK, else the record as it came in.
    AudioSettings result() const { return mOkay ? mSettings : mSaveSettings; }
    bool okayed() const { return mOkay; }
    const AudioSettings& editing() const { return mSettings; }

private:
    AudioSettings mSaveSettings;
    AudioSettings mSettings;
    bool mOkay = false;
};
