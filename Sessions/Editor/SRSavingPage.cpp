#include "SRSavingPage.h"

#include "SRPathLabel.h"

#include "Foundation/LocalizedString.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>

using namespace SREditorControls;
using Foundation::localizedString;

namespace {

struct LocationItem {
    const char* title; // the iPod item is titled by the tab
    const char* location;
    const char* image;
};
constexpr LocationItem kLocations[] = {
    {"Folder", SRSavingTab::kLocationFolder, "menu_icon_hard_drive"},
    {"iTunes Library", SRSavingTab::kLocationLibrary, "menu_icon_iTunes"},
    {"iPod", SRSavingTab::kLocationIPod, "menu_icon_iPod"},
    {"mp3 Player", SRSavingTab::kLocationDevice, "menu_icon_mp3_player"},
};

// Titles of the suffix items by tag.
constexpr const char* kSuffixTitles[] = {"Number", "Time", "Date and Time", "Date"};

constexpr float kChooserHeight = 30;

constexpr const char* kAddCommand = "add";
constexpr const char* kClearCommand = "clear";

} // namespace

SRSavingPage::SRSavingPage(SRSessionEditorController& editor,
                           const SRSessionEditorServices& services, ChooserOpener openChooser)
    : SREditorPage(editor, std::move(openChooser)), mChooser(services.saveLocationChooser) {
    makeNamingControls();
    makeLocationControls();
    makeOpenWithControls();
}

void SRSavingPage::makeNamingControls() {
    SRSavingTab& tab = mEditor.savingTab();
    mAutoSave = new QCheckBox(loc("Save automatically"));
    mAutoSave->setObjectName("autoSaveBox");
    connect(mAutoSave, &QCheckBox::clicked, this,
            [&tab](bool checked) { tab.changeSpecifySaveFile(checked); });
    mAppName = new QCheckBox(loc("Application name"));
    mAppName->setObjectName("appNameBox");
    connect(mAppName, &QCheckBox::clicked, this,
            [&tab](bool checked) { tab.appNameBoxClicked(checked); });
    mPrefixBox = new QCheckBox(loc("Prefix:"));
    mPrefixBox->setObjectName("prefixBox");
    connect(mPrefixBox, &QCheckBox::clicked, this,
            [&tab](bool checked) { tab.prefixBoxClicked(checked); });
    mPrefix = new QLineEdit;
    mPrefix->setObjectName("prefixField");
    connect(mPrefix, &QLineEdit::textEdited, this,
            [this] { mEditor.controlTextDidChange(SRSessionEditorController::TextField::Prefix); });
    mSuffix = new QComboBox;
    mSuffix->setObjectName("suffixPopUp");
    for (int tag = 0; tag < 4; ++tag)
        mSuffix->addItem(loc(kSuffixTitles[tag]), tag);
    connect(mSuffix, &QComboBox::activated, this,
            [this, &tab](int index) { tab.changeSuffix(mSuffix->itemData(index).toInt()); });
    mSuffixLabel = new QLabel(loc("Suffix:"));
    mSampleLabel = new QLabel(loc("Sample:"));
    mSample = new QLabel;
    mSample->setObjectName("sampleField");
    QFont small = mSample->font();
    small.setPointSize(11);
    mSample->setFont(small);
    QFormLayout* form = formLayout();
    form->addRow(mAutoSave);
    form->addRow(mAppName);
    form->addRow(mPrefixBox, mPrefix);
    form->addRow(mSuffixLabel, mSuffix);
    form->addRow(mSampleLabel, mSample);
}

void SRSavingPage::makeLocationControls() {
    mLocation = new QComboBox;
    mLocation->setObjectName("saveLocationPopUp");
    for (const LocationItem& item : kLocations)
        mLocation->addItem(namedIcon(item.image), loc(item.title), QString(item.location));
    connect(mLocation, &QComboBox::activated, this,
            [this](int index) { changeSaveLocation(index); });
    auto* folderRow = new QWidget;
    auto* row = new QHBoxLayout(folderRow);
    row->setContentsMargins(0, 0, 0, 0);
    mFolder = new SRPathLabel;
    mFolder->setObjectName("saveFolderField");
    auto* choose = new QPushButton(loc("Choose..."));
    choose->setObjectName("chooseSaveFolderButton");
    connect(choose, &QPushButton::clicked, this, [this] { openChooser("saveFolder"); });
    mChooseFolder = choose;
    row->addWidget(mFolder, 1);
    row->addWidget(choose);
    QFormLayout* form = formLayout();
    form->addRow(loc("Save to:"), mLocation);
    form->addRow(loc("Folder:"), folderRow);
    if (mChooser != nullptr) {
        // As high as the chooser's one row of label and pop-up.
        mChooserView = new AppKit::View(AppKit::Rect(0, 0, 440, kChooserHeight));
        mChooserView->setMinimumHeight(int(kChooserHeight));
        mChooser->setParentView(mChooserView);
        form->addRow(mChooserView);
    }
}

void SRSavingPage::makeOpenWithControls() {
    mOpenFile = new QCheckBox(loc("Open with:"));
    mOpenFile->setObjectName("openFileBox");
    connect(mOpenFile, &QCheckBox::clicked, this, [this](bool checked) {
        if (!mEditor.openFileClicked(checked))
            openChooser("openFileHelper"); // asks for the application first
    });
    mOpenWith = new QComboBox;
    mOpenWith->setObjectName("openWithPopUp");
    connect(mOpenWith, &QComboBox::activated, this, [this](int index) { openWithChosen(index); });
    formLayout()->addRow(mOpenFile, mOpenWith);
}

void SRSavingPage::changeSaveLocation(int index) {
    mEditor.savingTab().changeSaveLocation(index);
    if (mChooser != nullptr && mEditor.session() != nullptr)
        mChooser->setSaveLocation(mEditor.session()->saveLocation());
}

void SRSavingPage::openWithChosen(int index) {
    const QString command = SREditorControls::command(mOpenWith, index);
    if (command == kAddCommand) {
        openChooser("addHelper");
    } else if (command == kClearCommand) {
        mEditor.clearHelperMenu();
    } else {
        const QVariant identifier = mOpenWith->itemData(index);
        if (identifier.isValid())
            mEditor.changeFileHelper(identifier.toString().toStdString());
    }
}

void SRSavingPage::readForm(SRSessionEditorForm& form) const {
    form.prefix = mPrefix->text().toStdString();
    form.prefixEnabled = mPrefixBox->isChecked();
    form.appNameEnabled = mAppName->isChecked();
    if (mChooser != nullptr) {
        form.playlist = mChooser->playlist();
        form.saveFolder = mChooser->folderPath();
        form.addToPlaylist = mChooser->addToPlaylist();
    }
}

void SRSavingPage::showSession(const SRSession& session,
                               const SRSessionEditorController::Display& display) {
    showLocation(session, display.saving);
    showNaming(session, display.saving);
    fillApplications(mOpenWith, display.openWithItems,
                     {{loc("Add Application..."), kAddCommand}, {loc("Clear Menu"), kClearCommand}},
                     display.openWithSelected);
    mOpenFile->setChecked(display.openFileChecked);
    mOpenFile->setEnabled(display.saving.openWithEnabled);
    mOpenWith->setEnabled(display.saving.openWithEnabled);
}

void SRSavingPage::showNaming(const SRSession& session, const SRSavingTab::Display& shown) {
    if (session.prefix())
        setText(mPrefix, text(session.prefix()));
    selectData(mSuffix, shown.suffixTag);
    mAppName->setChecked(session.appNameEnabled());
    mPrefixBox->setChecked(session.prefixEnabled());
    mAutoSave->setChecked(shown.autoSaveChecked);
    const bool naming = shown.namingControlsEnabled;
    for (QWidget* control :
         std::initializer_list<QWidget*>{mAppName, mPrefixBox, mPrefix, mSuffix, mSuffixLabel,
                                         mSampleLabel, mFolder, mChooseFolder})
        control->setEnabled(naming);
    if (mChooser != nullptr)
        mChooser->setEnabled(naming);
    mSample->setText(QString::fromStdString(shown.sample));
}

void SRSavingPage::showLocation(const SRSession& session, const SRSavingTab::Display& shown) {
    showLocationItems(shown);
    selectLocation(shown.locationIndex);
    mFolder->setPath(text(session.saveFilePath()));
}

void SRSavingPage::showLocationMenu() {
    const SRSavingTab::Display& shown = mEditor.display().saving;
    showLocationItems(shown);
    // Nothing is selected before a session is edited.
    if (mEditor.session() != nullptr)
        selectLocation(shown.locationIndex);
}

void SRSavingPage::selectLocation(int index) {
    const QSignalBlocker quiet(mLocation);
    mLocation->setCurrentIndex(index);
}

void SRSavingPage::showLocationItems(const SRSavingTab::Display& shown) {
    mLocation->setItemText(2, QString::fromStdString(shown.iPodTitle));
    for (int i = 0; i < mLocation->count(); ++i) {
        SRSessionEditorController::MenuItem item;
        item.representedObject = mLocation->itemData(i).toString().toStdString();
        item.inSaveLocationMenu = true;
        setItemEnabled(mLocation, i, mEditor.validateMenuItem(item));
    }
}
