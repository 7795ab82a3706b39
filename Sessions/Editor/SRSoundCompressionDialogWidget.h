#pragma once
// The standard sound-compression dialog on screen: a compressor pop-up and the sample rates,
// sample sizes, channel counts and (for a compressor that takes one) bit rates that suit the
// chosen compressor, over a
// SoundCompressionDialogModel, with OK and Cancel. SRSoundCompressionPresenter shows it as an
// application-modal panel. Main thread.

#include "QuickTime/SoundCompressionDialog.h"

#include <QDialog>

class QComboBox;
class QFormLayout;
class QPushButton;

class SRSoundCompressionDialogWidget : public QDialog {
public:
    // The model is not owned and must outlive the widget; every choice goes into it at once.
    explicit SRSoundCompressionDialogWidget(SoundCompressionDialogModel& model,
                                            QWidget* parent = nullptr);

    // The width at which a window manager shows the window's whole title beside its buttons.
    static int titleBarWidth(const QWidget& window);

    QComboBox* compressorPopUp() const { return mCompressor; }
    QComboBox* ratePopUp() const { return mRate; }
    QComboBox* sizePopUp() const { return mSize; }
    QComboBox* channelsPopUp() const { return mChannels; }
    // Shown only for a compressor that takes a bit rate.
    QComboBox* bitRatePopUp() const { return mBitRate; }
    QPushButton* okButton() const { return mOk; }
    QPushButton* cancelButton() const { return mCancel; }

private:
    // Refills the three pop-ups for the chosen compressor and selects the model's choice.
    void showChoice();

    SoundCompressionDialogModel& mModel;
    QComboBox* mCompressor;
    QComboBox* mRate;
    QComboBox* mSize;
    QComboBox* mChannels;
    QComboBox* mBitRate;
    QFormLayout* mForm;
    QPushButton* mOk;
    QPushButton* mCancel;
    bool mFilling = false;
};

// Shows the dialog application-modal (through the application's modal run when there is an
// application object, so run-loop timers of the modal-panel mode keep firing).
class SRSoundCompressionPresenter : public SoundCompressionDialogPresenter {
public:
    bool runModal(SoundCompressionDialogModel& model) override;
};

// Installs the Qt presenter for the standard sound-compression dialog (the application calls it
// once at start-up; the presenter lives until the process ends).
void SRSoundCompressionPresenter_Install();
