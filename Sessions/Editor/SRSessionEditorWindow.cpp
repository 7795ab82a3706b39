#include "Editor/SRSessionEditorWindow.h"

#include "Views/SRRadioViewWidget.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

constexpr const char* kTabIdentifier = "tabIdentifier";

QString text(const std::optional<std::string>& value) {
    return QString::fromStdString(value.value_or(""));
}

void selectData(QComboBox* popUp, int value) {
    const QSignalBlocker quiet(popUp);
    popUp->setCurrentIndex(popUp->findData(value));
}

void setText(QLineEdit* field, const QString& value) {
    if (field->text() == value)
        return;
    const QSignalBlocker quiet(field);
    field->setText(value);
}

} // namespace

SRSessionEditorWindow::SRSessionEditorWindow(SRSessionEditorController& editor, QWidget* parent)
    : QDialog(parent), mEditor(editor) {
    setWindowTitle("Session");
    mDescription = new QLineEdit;
    connectTextField(mDescription, SRSessionEditorController::TextField::Description);
    mTabs = new QTabWidget;
    const std::pair<QWidget*, const char*> tabs[] = {
        {makeSourceTab(), "SOURCE"},         {makeSavingTab(), "SAVING"},
        {makeFormatTab(), "FORMAT"},         {new QWidget, "EFFECTS"},
        {makeProcessingTab(), "PROCESSING"},
    };
    for (const auto& [page, identifier] : tabs) {
        page->setProperty(kTabIdentifier, QString(identifier));
        mTabs->addTab(page, QString(identifier).left(1) + QString(identifier).mid(1).toLower());
    }
    connect(mTabs, &QTabWidget::currentChanged, this, [this](int index) {
        if (!mShowing)
            mEditor.tabDidSelect(
                mTabs->widget(index)->property(kTabIdentifier).toString().toStdString());
    });
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    mOk = buttons->button(QDialogButtonBox::Ok);
    mCancel = buttons->button(QDialogButtonBox::Cancel);
    connect(mOk, &QPushButton::clicked, this, [this] { mEditor.okay(); });
    connect(mCancel, &QPushButton::clicked, this, [this] { mEditor.cancel(); });
    auto* layout = new QVBoxLayout(this);
    auto* top = new QFormLayout;
    top->addRow("Description:", mDescription);
    layout->addLayout(top);
    layout->addWidget(mTabs);
    layout->addWidget(buttons);
    mEditor.setHost(this);
}

SRSessionEditorWindow::~SRSessionEditorWindow() {
    mEditor.setHost(nullptr);
}

void SRSessionEditorWindow::connectTextField(QLineEdit* field,
                                             SRSessionEditorController::TextField which) {
    connect(field, &QLineEdit::textEdited, this, [this, which] {
        if (!mShowing)
            mEditor.controlTextDidChange(which);
    });
}

QWidget* SRSessionEditorWindow::makeSourceTab() {
    auto* page = new QWidget;
    auto* form = new QFormLayout(page);
    mSource = new QComboBox;
    mSource->addItem("Mac Audio", int(SRSourceTab::kMacAudio));
    mSource->addItem("Input Device", int(SRSourceTab::kInputDevice));
    mSource->addItem("Both", int(SRSourceTab::kBoth));
    connect(mSource, &QComboBox::activated, this, [this](int index) {
        mEditor.sourceTab().changeInputSource(mSource->itemData(index).toInt());
    });
    mDevice = new QComboBox;
    connect(mDevice, &QComboBox::activated, this,
            [this](int index) { mEditor.sourceTab().changeInputDevice(std::size_t(index)); });
    mDeviceOptions = new QWidget;
    auto* options = new QFormLayout(mDeviceOptions);
    mGain = new QSlider(Qt::Horizontal);
    mGain->setRange(0, 100);
    connect(mGain, &QSlider::valueChanged, this, [this](int value) {
        if (!mShowing)
            mEditor.sourceTab().adjustGain(float(value));
    });
    mPlayThru = new QCheckBox("Play through");
    connect(mPlayThru, &QCheckBox::clicked, this,
            [this](bool checked) { mEditor.sourceTab().playThru(checked); });
    mRadio.setTarget(this);
    mRadio.setAction([this](SRRadioViewController& sender) {
        mEditor.sourceTab().updateRadio(sender.station(), sender.band());
    });
    mRadioView = new SRRadioViewWidget(mRadio);
    mRadioView->hide();
    options->addRow("Gain:", mGain);
    form->addRow("Source:", mSource);
    form->addRow("Device:", mDevice);
    form->addRow(mDeviceOptions);
    form->addRow(mRadioView);
    form->addRow(mPlayThru);
    return page;
}

QWidget* SRSessionEditorWindow::makeSavingTab() {
    auto* page = new QWidget;
    auto* form = new QFormLayout(page);
    mAutoSave = new QCheckBox("Save automatically");
    connect(mAutoSave, &QCheckBox::clicked, this,
            [this](bool checked) { mEditor.savingTab().changeSpecifySaveFile(checked); });
    mAppName = new QCheckBox("Application name");
    connect(mAppName, &QCheckBox::clicked, this,
            [this](bool checked) { mEditor.savingTab().appNameBoxClicked(checked); });
    mPrefixBox = new QCheckBox("Prefix");
    connect(mPrefixBox, &QCheckBox::clicked, this,
            [this](bool checked) { mEditor.savingTab().prefixBoxClicked(checked); });
    mPrefix = new QLineEdit;
    connectTextField(mPrefix, SRSessionEditorController::TextField::Prefix);
    mSuffix = new QComboBox;
    for (int tag = 0; tag < 4; ++tag)
        mSuffix->addItem(QString::fromStdString(SRSavingTab::suffixTypeForTag(tag)), tag);
    connect(mSuffix, &QComboBox::activated, this, [this](int index) {
        mEditor.savingTab().changeSuffix(mSuffix->itemData(index).toInt());
    });
    mSample = new QLabel;
    form->addRow(mAutoSave);
    form->addRow(mAppName);
    form->addRow(mPrefixBox, mPrefix);
    form->addRow("Suffix:", mSuffix);
    form->addRow("Sample:", mSample);
    return page;
}

QWidget* SRSessionEditorWindow::makeFormatTab() {
    auto* page = new QWidget;
    auto* form = new QFormLayout(page);
    mFormat = new QComboBox;
    const std::pair<const char*, int> items[] = {
        {"QuickTime Movie", SRFormatTab::kMovie},
        {"MPEG-4 Audio", SRFormatTab::kMPEG4},
        {"MPEG-4 Audio (bookmarkable)", SRFormatTab::kBookmarkableMPEG4},
        {"AIFF", SRFormatTab::kAIFF},
        {"MP3", SRFormatTab::kMP3}};
    for (const auto& [title, tag] : items)
        mFormat->addItem(title, tag);
    connect(mFormat, &QComboBox::activated, this, [this](int index) {
        mEditor.formatTab().changeFileFormat(mFormat->itemData(index).toInt());
    });
    auto* settings = new QPushButton("Settings...");
    connect(settings, &QPushButton::clicked, this,
            [this] { mEditor.formatTab().soundSettingsClicked(); });
    mCompressor = new QLabel;
    mSettings = new QLabel;
    form->addRow("Format:", mFormat);
    form->addRow("Compressor:", mCompressor);
    form->addRow("Settings:", mSettings);
    form->addRow(settings);
    return page;
}

QWidget* SRSessionEditorWindow::makeProcessingTab() {
    auto* page = new QWidget;
    auto* form = new QFormLayout(page);
    mPreProcessor = new QLineEdit;
    connectTextField(mPreProcessor, SRSessionEditorController::TextField::PreProcessor);
    mPostProcessor = new QLineEdit;
    connectTextField(mPostProcessor, SRSessionEditorController::TextField::PostProcessor);
    mQuitOnStop = new QCheckBox("Quit the application when the recording stops");
    connect(mQuitOnStop, &QCheckBox::clicked, this,
            [this](bool checked) { mEditor.processingTab().quitPreprocessorClicked(checked); });
    form->addRow("Before:", mPreProcessor);
    form->addRow("After:", mPostProcessor);
    form->addRow(mQuitOnStop);
    return page;
}

SRSessionEditorForm SRSessionEditorWindow::form() const {
    SRSessionEditorForm f;
    const SRSession* session = mEditor.session();
    if (session != nullptr) {
        // What this window has no control for is written back as the session holds it.
        f.leadTime = session->preProcessTime();
        f.preProcessorApp = session->preProcessorApp();
        f.postProcessorApp = session->postProcessorApp();
        f.eqBands = session->manualEQ();
        f.eqPreset = session->eq();
        f.eqEnabled = session->eqEnabled();
        f.playlist = session->playlist().value_or("");
        f.saveFolder = session->saveFilePath().value_or("");
        f.addToPlaylist = session->addToPlaylist();
    }
    f.description = mDescription->text().toStdString();
    f.prefix = mPrefix->text().toStdString();
    f.prefixEnabled = mPrefixBox->isChecked();
    f.appNameEnabled = mAppName->isChecked();
    f.preProcessorPath = mPreProcessor->text().toStdString();
    f.postProcessorPath = mPostProcessor->text().toStdString();
    f.quitOnStop = mQuitOnStop->isChecked();
    return f;
}

void SRSessionEditorWindow::showContents() {
    const SRSession* session = mEditor.session();
    if (session == nullptr)
        return;
    mShowing = true;
    const auto& shown = mEditor.display();

    {
        const QSignalBlocker quiet(mDevice);
        mDevice->clear();
        for (const auto& item : mEditor.sourceTab().deviceMenu()) {
            if (item.separator) {
                mDevice->insertSeparator(mDevice->count());
                continue;
            }
            mDevice->addItem(QString(item.indentation * 2, ' ') +
                             QString::fromStdString(item.title));
        }
        if (shown.source.deviceIndex)
            mDevice->setCurrentIndex(int(*shown.source.deviceIndex));
    }
    if (shown.source.sourceIndex) {
        const QSignalBlocker quiet(mSource);
        mSource->setCurrentIndex(*shown.source.sourceIndex);
    }
    mGain->setValue(int(shown.source.gain));
    mGain->setEnabled(shown.source.gainEnabled);
    mPlayThru->setEnabled(shown.source.playThruEnabled);
    mPlayThru->setChecked(shown.source.playThruChecked);
    mDevice->setVisible(shown.source.deviceViewShown);
    mDeviceOptions->setVisible(shown.source.deviceViewShown && !shown.source.radioViewShown);
    mRadioView->setVisible(shown.source.radioViewShown);
    if (shown.source.radioViewShown) {
        mRadio.setStation(session->station(), session->band());
        mRadioView->refresh();
    }

    mAutoSave->setChecked(shown.saving.autoSaveChecked);
    mAppName->setChecked(session->appNameEnabled());
    mPrefixBox->setChecked(session->prefixEnabled());
    for (QWidget* w : std::initializer_list<QWidget*>{mAppName, mPrefixBox, mPrefix, mSuffix})
        w->setEnabled(shown.saving.namingControlsEnabled);
    setText(mPrefix, text(session->prefix()));
    selectData(mSuffix, shown.saving.suffixTag);
    mSample->setText(QString::fromStdString(shown.saving.sample));
    mSample->setEnabled(shown.saving.namingControlsEnabled);

    if (shown.format.selectedTag)
        selectData(mFormat, *shown.format.selectedTag);
    mCompressor->setText(QString::fromStdString(shown.format.compressorName));
    mSettings->setText(QString::fromStdString(shown.format.settingsText));

    setText(mPreProcessor, text(shown.processing.prePath));
    setText(mPostProcessor, text(shown.processing.postPath));
    mQuitOnStop->setChecked(session->quitPreProcOnStop());
    if (shown.description)
        setText(mDescription, text(shown.description));
    mShowing = false;
}

SRSessionEditorHost::Frame SRSessionEditorWindow::windowFrame() const {
    const QRect g = geometry();
    return {double(g.x()), double(g.y()), double(g.width()), double(g.height())};
}

void SRSessionEditorWindow::setWindowFrame(const Frame& frame) {
    // Qt's y grows downwards, so keeping the top edge means keeping y itself.
    const QRect g = geometry();
    setGeometry(g.x(), g.y(), int(frame.width), int(frame.height));
}

void SRSessionEditorWindow::endSheet() {
    hide();
}

void SRSessionEditorWindow::selectTab(const std::string& identifier) {
    for (int i = 0; i < mTabs->count(); ++i)
        if (mTabs->widget(i)->property(kTabIdentifier).toString().toStdString() == identifier)
            mTabs->setCurrentIndex(i);
}
