#pragma once
// The editor's saving tab on screen: automatic saving and the parts of the generated file
// name with its sample, the save-location pop-up, the save folder with its chooser, the host
// view of the application's save-location chooser, and the open-with controls. Main thread.

#include "SREditorPage.h"
#include "SRSessionEditorServices.h"

class QCheckBox;
class QComboBox;
class QLabel;
class SRPathLabel;
class QLineEdit;

class SRSavingPage : public SREditorPage {
public:
    SRSavingPage(SRSessionEditorController& editor, const SRSessionEditorServices& services,
                 ChooserOpener openChooser);

    void readForm(SRSessionEditorForm& form) const override;
    // Shows the save-location menu of the editor's display alone: the iPod item's title and
    // enabled state, and the selected location when a session is edited.
    void showLocationMenu();

protected:
    void showSession(const SRSession& session,
                     const SRSessionEditorController::Display& shown) override;

private:
    void makeNamingControls();
    void makeLocationControls();
    void makeOpenWithControls();
    void changeSaveLocation(int index);
    void openWithChosen(int index);
    void showNaming(const SRSession& session, const SRSavingTab::Display& shown);
    void showLocation(const SRSession& session, const SRSavingTab::Display& shown);
    void showLocationItems(const SRSavingTab::Display& shown);
    void selectLocation(int index);

    SRSaveLocationChooser* mChooser;
    QCheckBox* mAutoSave = nullptr;
    QCheckBox* mAppName = nullptr;
    QCheckBox* mPrefixBox = nullptr;
    QLineEdit* mPrefix = nullptr;
    QLabel* mSuffixLabel = nullptr;
    QComboBox* mSuffix = nullptr;
    QLabel* mSampleLabel = nullptr;
    QLabel* mSample = nullptr;
    QComboBox* mLocation = nullptr;
    SRPathLabel* mFolder = nullptr;
    QWidget* mChooseFolder = nullptr;
    AppKit::View* mChooserView = nullptr;
    QCheckBox* mOpenFile = nullptr;
    QComboBox* mOpenWith = nullptr;
};
