#include "SRFormatPage.h"

#include "Foundation/LocalizedString.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>

using namespace SREditorControls;

namespace {

constexpr std::pair<const char*, int> kFormats[] = {
    {"QuickTime Movie", SRFormatTab::kMovie},
    {"MPEG-4 Audio", SRFormatTab::kMPEG4},
    {"MPEG-4 Audio (bookmarkable)", SRFormatTab::kBookmarkableMPEG4},
    {"AIFF", SRFormatTab::kAIFF},
    {"MP3", SRFormatTab::kMP3},
};

} // namespace

SRFormatPage::SRFormatPage(SRSessionEditorController& editor)
    : SREditorPage(editor, {}), mFormat(new QComboBox), mCompressor(new QLabel),
      mSettings(new QLabel) {
    mFormat->setObjectName("formatPopUp");
    for (const auto& [title, tag] : kFormats)
        mFormat->addItem(loc(title), tag);
    connect(mFormat, &QComboBox::activated, this, [this](int index) {
        mEditor.formatTab().changeFileFormat(mFormat->itemData(index).toInt());
    });
    auto* settings = new QPushButton(loc("Settings..."));
    settings->setObjectName("settingsButton");
    connect(settings, &QPushButton::clicked, this,
            [this] { mEditor.formatTab().soundSettingsClicked(); });
    mCompressor->setObjectName("compressorField");
    mSettings->setObjectName("settingsField");
    mSettings->setWordWrap(true);
    QFormLayout* form = formLayout();
    form->addRow(loc("Format:"), mFormat);
    form->addRow(loc("Compressor:"), mCompressor);
    form->addRow(loc("Settings:"), mSettings);
    form->addRow(settings);
}

void SRFormatPage::showSession(const SRSession&,
                               const SRSessionEditorController::Display& display) {
    const SRFormatTab::Display& shown = display.format;
    if (shown.selectedTag) {
        selectData(mFormat, *shown.selectedTag);
    } else {
        const QSignalBlocker quiet(mFormat);
        mFormat->setCurrentIndex(-1);
    }
    mCompressor->setText(QString::fromStdString(shown.compressorName));
    mSettings->setText(QString::fromStdString(shown.settingsText));
}
