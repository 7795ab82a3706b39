#include "SRProcessingPage.h"

#include "Foundation/LocalizedString.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>

using namespace SREditorControls;

namespace {

constexpr const char* kOtherCommand = "other";

} // namespace

const std::vector<SRProcessingPage::LeadTime>& SRProcessingPage::leadTimes() {
    static const std::vector<LeadTime> items = {
        {"15 seconds", 15}, {"30 seconds", 30},  {"1 minute", 60},    {"2 minutes", 120},
        {"5 minutes", 300}, {"10 minutes", 600}, {"15 minutes", 900}, {"30 minutes", 1800},
    };
    return items;
}

SRProcessingPage::SRProcessingPage(SRSessionEditorController& editor, ChooserOpener openChooser)
    : SREditorPage(editor, std::move(openChooser)) {
    mLeadTime = new QComboBox;
    mLeadTime->setObjectName("leadTimePopUp");
    for (const LeadTime& item : leadTimes())
        mLeadTime->addItem(loc(item.title), item.seconds);
    mQuitOnStop = new QCheckBox(loc("Quit the application when the recording stops"));
    mQuitOnStop->setObjectName("quitOnStopBox");
    connect(mQuitOnStop, &QCheckBox::clicked, this,
            [this](bool checked) { mEditor.processingTab().quitPreprocessorClicked(checked); });
    QFormLayout* form = formLayout();
    form->addRow(loc("Open before recording:"), mLeadTime);
    mPre = makeProcessor(Processor::Pre, loc("Before:"));
    form->addRow(mQuitOnStop);
    mPost = makeProcessor(Processor::Post, loc("After:"));
}

SRProcessingPage::Controls SRProcessingPage::makeProcessor(Processor which, const QString& label) {
    const bool pre = which == Processor::Pre;
    const QString name = pre ? "preProcessor" : "postProcessor";
    Controls controls;
    controls.path = new QLineEdit;
    controls.path->setObjectName(name + "Field");
    const auto field = pre ? SRSessionEditorController::TextField::PreProcessor
                           : SRSessionEditorController::TextField::PostProcessor;
    connect(controls.path, &QLineEdit::textEdited, this,
            [this, field] { mEditor.controlTextDidChange(field); });
    // Ending the edit writes the path once more and shows it everywhere.
    connect(controls.path, &QLineEdit::editingFinished, this, [this, which, path = controls.path] {
        if (mEditor.session() == nullptr)
            return;
        const std::string text = path->text().toStdString();
        if (which == Processor::Pre)
            mEditor.session()->setPreProcessor(text);
        else
            mEditor.session()->setPostProcessor(text);
        mEditor.updateContents();
    });
    auto* choose = new QPushButton(loc("Choose..."));
    choose->setObjectName(name + "ChooseButton");
    connect(choose, &QPushButton::clicked, this, [this, name] { openChooser(name.toStdString()); });
    auto* row = new QWidget;
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->addWidget(controls.path, 1);
    rowLayout->addWidget(choose);
    controls.app = new QComboBox;
    controls.app->setObjectName(name + "AppPopUp");
    connect(controls.app, &QComboBox::activated, this,
            [this, which](int index) { appChosen(which, index); });
    formLayout()->addRow(label, row);
    formLayout()->addRow(loc("Open with:"), controls.app);
    return controls;
}

void SRProcessingPage::appChosen(Processor which, int index) {
    const QComboBox* popUp = which == Processor::Pre ? mPre.app : mPost.app;
    if (command(popUp, index) == kOtherCommand) {
        openChooser(which == Processor::Pre ? "preProcessorApp" : "postProcessorApp");
        return;
    }
    const QVariant identifier = popUp->itemData(index);
    if (identifier.isValid())
        mEditor.processingTab().changeProcessorApp(which, identifier.toString().toStdString());
}

std::optional<std::string> SRProcessingPage::chosenApp(const QComboBox* popUp) {
    const QVariant identifier = popUp->currentData();
    if (!identifier.isValid() || !command(popUp, popUp->currentIndex()).isEmpty())
        return std::nullopt;
    return identifier.toString().toStdString();
}

void SRProcessingPage::readForm(SRSessionEditorForm& form) const {
    // With no lead-time item selected the session keeps its own lead time.
    if (mLeadTime->currentIndex() >= 0)
        form.leadTime = std::uint32_t(mLeadTime->currentData().toUInt());
    form.preProcessorPath = mPre.path->text().toStdString();
    form.postProcessorPath = mPost.path->text().toStdString();
    form.quitOnStop = mQuitOnStop->isChecked();
    // With no application item selected the session keeps its application.
    if (auto app = chosenApp(mPre.app))
        form.preProcessorApp = app;
    if (auto app = chosenApp(mPost.app))
        form.postProcessorApp = app;
}

void SRProcessingPage::showMenu(const Controls& controls, const SRProcessingTab::AppMenu& menu) {
    fillApplications(controls.app, menu.items, {{loc("Other..."), kOtherCommand}}, menu.selected);
    controls.app->setEnabled(menu.enabled);
}

void SRProcessingPage::showSession(const SRSession& session,
                                   const SRSessionEditorController::Display& display) {
    const SRProcessingTab::Display& shown = display.processing;
    selectData(mLeadTime, shown.leadTime);
    showMenu(mPre, shown.preMenu);
    showMenu(mPost, shown.postMenu);
    if (shown.prePath)
        setText(mPre.path, text(shown.prePath));
    if (shown.postPath)
        setText(mPost.path, text(shown.postPath));
    mQuitOnStop->setChecked(session.quitPreProcOnStop());
}
