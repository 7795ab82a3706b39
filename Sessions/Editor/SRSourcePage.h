#pragma once
// The editor's source tab on screen: the source and device pop-ups, the gain slider or, for
// the USB radio, the station view, the silence-trim method and level, the two input meters and
// the play-through box. Main thread.

#include "SREditorPage.h"
#include "SRSessionEditorServices.h"
#include "Sessions/Views/SRRadioViewController.h"

#include <QIcon>

class QCheckBox;
class QComboBox;
class QLabel;
class QSlider;
class SRRadioViewWidget;

class SRSourcePage : public SREditorPage {
public:
    // The trim slider's steps per unit of level.
    static constexpr int kTrimSteps = 1000;

    SRSourcePage(SRSessionEditorController& editor, const SRSessionEditorServices& services);
    ~SRSourcePage() override;

    SRRadioViewController& radioController() { return mRadio; }
    SRRadioViewWidget* radioView() const { return mRadioView; }

protected:
    void showSession(const SRSession& session,
                     const SRSessionEditorController::Display& shown) override;

private:
    QWidget* makeDeviceView();
    QWidget* makeTrimControls();
    QWidget* makeMeters(const SRSessionEditorServices& services);
    void showSources(const SRSourceTab::Display& shown);
    void showDevices(const SRSourceTab::Display& shown);
    void showTrim(const SRSourceTab::Display& shown);
    // The readout beside the gain slider, for the gain it is at (also while it is dragged).
    void showGainReadout(float gain);

    QComboBox* mSource = nullptr;
    QWidget* mDeviceView = nullptr;
    QComboBox* mDevice = nullptr;
    QWidget* mDeviceOptions = nullptr;
    QSlider* mGain = nullptr;
    QLabel* mGainReadout = nullptr;
    SRRadioViewController mRadio;
    SRRadioViewWidget* mRadioView = nullptr;
    QComboBox* mTrimMethod = nullptr;
    QLabel* mTrimLabel = nullptr;
    QSlider* mTrim = nullptr;
    QCheckBox* mPlayThru = nullptr;
    QIcon mPlayThruOn;
    QIcon mPlayThruOff;
};
