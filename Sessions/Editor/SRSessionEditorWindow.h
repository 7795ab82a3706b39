#pragma once
// The session editor's panel on screen: the five tabs over an SRSessionEditorController, each
// control handing its action to the tab's logic and each refresh showing the logic's display.
// The sessions window shows it as a sheet; the preferences take its tab widget. Main thread.

#include "Editor/SRSessionEditorController.h"
#include "Views/SRRadioViewController.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QTabWidget;
class SRRadioViewWidget;

class SRSessionEditorWindow : public QDialog, public SRSessionEditorHost {
public:
    // The editor is not owned and must outlive the window; the window becomes its host.
    explicit SRSessionEditorWindow(SRSessionEditorController& editor, QWidget* parent = nullptr);
    ~SRSessionEditorWindow() override;

    // SRSessionEditorHost
    SRSessionEditorForm form() const override;
    void showContents() override;
    Frame windowFrame() const override;
    void setWindowFrame(const Frame& frame) override;
    void endSheet() override;

    // The tab view (the preferences move it into their own window).
    QTabWidget* mainView() const { return mTabs; }
    // Selects the tab with the identifier ("SOURCE", "SAVING", "FORMAT", "EFFECTS",
    // "PROCESSING").
    void selectTab(const std::string& identifier);

    QComboBox* sourcePopUp() const { return mSource; }
    QComboBox* devicePopUp() const { return mDevice; }
    QComboBox* formatPopUp() const { return mFormat; }
    QComboBox* suffixPopUp() const { return mSuffix; }
    QLineEdit* descriptionField() const { return mDescription; }
    QLineEdit* prefixField() const { return mPrefix; }
    QLineEdit* preProcessorField() const { return mPreProcessor; }
    QLabel* sampleLabel() const { return mSample; }
    QLabel* compressorLabel() const { return mCompressor; }
    QPushButton* okButton() const { return mOk; }
    QPushButton* cancelButton() const { return mCancel; }
    SRRadioViewWidget* radioView() const { return mRadioView; }
    SRRadioViewController& radioController() { return mRadio; }

private:
    QWidget* makeSourceTab();
    QWidget* makeSavingTab();
    QWidget* makeFormatTab();
    QWidget* makeProcessingTab();
    void connectTextField(QLineEdit* field, SRSessionEditorController::TextField which);

    SRSessionEditorController& mEditor;
    QTabWidget* mTabs = nullptr;
    QLineEdit* mDescription = nullptr;
    QComboBox* mSource = nullptr;
    QComboBox* mDevice = nullptr;
    QSlider* mGain = nullptr;
    QCheckBox* mPlayThru = nullptr;
    QWidget* mDeviceOptions = nullptr; // gain and the like; the radio view takes its place
    SRRadioViewController mRadio;
    SRRadioViewWidget* mRadioView = nullptr;
    QCheckBox* mAppName = nullptr;
    QCheckBox* mPrefixBox = nullptr;
    QLineEdit* mPrefix = nullptr;
    QComboBox* mSuffix = nullptr;
    QCheckBox* mAutoSave = nullptr;
    QLabel* mSample = nullptr;
    QComboBox* mFormat = nullptr;
    QLabel* mCompressor = nullptr;
    QLabel* mSettings = nullptr;
    QLineEdit* mPreProcessor = nullptr;
    QLineEdit* mPostProcessor = nullptr;
    QCheckBox* mQuitOnStop = nullptr;
    QPushButton* mOk = nullptr;
    QPushButton* mCancel = nullptr;
    bool mShowing = false; // the controls are being filled, not changed by the user
};
