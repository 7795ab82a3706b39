#include "SRSourcePage.h"

#include "SRLevelBar.h"
#include "Foundation/LocalizedString.h"
#include "SessionModel/SRSession.h"
#include "Sessions/Views/SRRadioViewWidget.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

using namespace SREditorControls;
using Foundation::localizedString;

namespace {

struct SourceItem {
    const char* title;
    int tag;
    const char* image;
};
constexpr SourceItem kSourceItems[] = {
    {"Mac Audio", SRSourceTab::kMacAudio, "Mac Audio Active Small"},
    {"Input Device", SRSourceTab::kInputDevice, "Input Audio Active Small"},
    {"Mac Audio and Input Device", SRSourceTab::kBoth, "Both Audio Active Small"},
};

// Trim method tags are the recorder's silence-trimming methods.
constexpr std::pair<const char*, int> kTrimMethods[] = {
    {"Do not trim silence", 0},
    {"Trim all silence", 1},
    {"Trim leading silence", 2},
    {"Trim leading silence, keep pauses", 3},
    {"Trim leading and trailing silence", 4},
};

} // namespace

SRSourcePage::SRSourcePage(SRSessionEditorController& editor,
                           const SRSessionEditorServices& services)
    : SREditorPage(editor, {}) {
    mSource = new QComboBox;
    mSource->setObjectName("sourcePopUp");
    for (const SourceItem& item : kSourceItems)
        mSource->addItem(repositoryIcon(services, item.image), loc(item.title), item.tag);
    connect(mSource, &QComboBox::activated, this, [this](int index) {
        mEditor.sourceTab().changeInputSource(mSource->itemData(index).toInt());
    });
    mPlayThru = new QCheckBox(loc("Play Through"));
    mPlayThru->setObjectName("playThruBox");
    mPlayThruOff = repositoryIcon(services, "Playthru Off");
    mPlayThruOn = repositoryIcon(services, "Playthru On");
    mPlayThru->setIcon(mPlayThruOff);
    connect(mPlayThru, &QCheckBox::clicked, this,
            [this](bool checked) { mEditor.sourceTab().playThru(checked); });
    QFormLayout* form = formLayout();
    form->addRow(loc("Source:"), mSource);
    form->addRow(makeDeviceView());
    form->addRow(makeTrimControls());
    form->addRow(makeMeters(services));
    form->addRow(mPlayThru);
}

SRSourcePage::~SRSourcePage() {
    mEditor.meters().setMeters(nullptr, nullptr);
}

QWidget* SRSourcePage::makeDeviceView() {
    mDeviceView = new QWidget;
    auto* layout = new QFormLayout(mDeviceView);
    layout->setContentsMargins(0, 0, 0, 0);
    mDevice = new QComboBox;
    mDevice->setObjectName("devicePopUp");
    connect(mDevice, &QComboBox::activated, this,
            [this](int index) { mEditor.sourceTab().changeInputDevice(std::size_t(index)); });
    mDeviceOptions = new QWidget;
    auto* options = new QFormLayout(mDeviceOptions);
    options->setContentsMargins(0, 0, 0, 0);
    mGain = new QSlider(Qt::Horizontal);
    mGain->setObjectName("gainSlider");
    mGain->setRange(0, int(SRSession::kMaxGain));
    // Marks at the ends and at the middle, where the input is at its normal level; to the right
    // of it the device is turned up toward its top, to the left down toward silence.
    mGain->setTickPosition(QSlider::TicksBelow);
    mGain->setTickInterval(int(SRSession::kMaxGain / 2));
    mGain->setToolTip(loc("The middle mark is the input's normal level: to the right it is turned "
                          "up, to the left down"));
    // The slider's level in decibels, beside it, as wide as its widest text so that the
    // slider keeps its length.
    mGainReadout = new QLabel;
    mGainReadout->setObjectName("gainReadout");
    mGainReadout->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    mGainReadout->setMinimumWidth(
        mGainReadout->fontMetrics().horizontalAdvance(QStringLiteral("\u221288.8 dB")) + 4);
    connect(mGain, &QSlider::valueChanged, this, [this](int value) {
        if (!filling())
            mEditor.sourceTab().adjustGain(float(value));
        showGainReadout(float(value));
    });
    auto* gainRow = new QHBoxLayout;
    gainRow->setContentsMargins(0, 0, 0, 0);
    gainRow->addWidget(mGain, 1);
    gainRow->addWidget(mGainReadout);
    options->addRow(loc("Gain:"), gainRow);
    mRadio.setTarget(this);
    mRadio.setAction([this](SRRadioViewController& sender) {
        mEditor.sourceTab().updateRadio(sender.station(), sender.band());
    });
    mRadioView = new SRRadioViewWidget(mRadio);
    mRadioView->hide();
    layout->addRow(loc("Device:"), mDevice);
    layout->addRow(mDeviceOptions);
    layout->addRow(mRadioView);
    return mDeviceView;
}

QWidget* SRSourcePage::makeTrimControls() {
    auto* box = new QWidget;
    auto* layout = new QFormLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    mTrimMethod = new QComboBox;
    mTrimMethod->setObjectName("trimMethodPopUp");
    for (const auto& [title, tag] : kTrimMethods)
        mTrimMethod->addItem(loc(title), tag);
    connect(mTrimMethod, &QComboBox::activated, this, [this](int index) {
        mEditor.sourceTab().changeTrimMethod(std::uint32_t(mTrimMethod->itemData(index).toInt()));
    });
    mTrim = new QSlider(Qt::Horizontal);
    mTrim->setObjectName("trimSlider");
    mTrim->setRange(0, int(SREditorMeters::kMeterMaximum * kTrimSteps));
    connect(mTrim, &QSlider::valueChanged, this, [this](int value) {
        if (!filling())
            mEditor.sourceTab().adjustTrim(float(value) / kTrimSteps);
    });
    mTrimLabel = new QLabel(loc("Silence level:"));
    mTrimLabel->setObjectName("trimLabel");
    layout->addRow(loc("Silence:"), mTrimMethod);
    layout->addRow(mTrimLabel, mTrim);
    return box;
}

QWidget* SRSourcePage::makeMeters(const SRSessionEditorServices& services) {
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    SRLevelMeterView* meters[2] = {};
    for (int i = 0; i < 2; ++i) {
        SRSessionEditorServices::Meter meter;
        if (services.makeMeter)
            meter = services.makeMeter();
        if (meter.widget == nullptr || meter.meter == nullptr) {
            auto* bar = new SRLevelBar;
            meter = {bar, bar};
        }
        meter.widget->setObjectName(i == 0 ? "leftMeter" : "rightMeter");
        layout->addWidget(meter.widget);
        meters[i] = meter.meter;
    }
    mEditor.meters().setMeters(meters[0], meters[1]);
    return box;
}

void SRSourcePage::showGainReadout(float gain) {
    mGainReadout->setText(
        QString::fromStdString(SRSourceTab::gainReadout(gain, mEditor.meters().gainRange())));
}

void SRSourcePage::showSession(const SRSession& session,
                               const SRSessionEditorController::Display& display) {
    const SRSourceTab::Display& shown = display.source;
    showSources(shown);
    showDevices(shown);
    {
        const QSignalBlocker quiet(mGain);
        mGain->setValue(int(shown.gain));
    }
    mGain->setEnabled(shown.gainEnabled);
    mGainReadout->setText(QString::fromStdString(shown.gainReadout));
    mGainReadout->setEnabled(shown.gainEnabled);
    showTrim(shown);
    mPlayThru->setEnabled(shown.playThruEnabled);
    // The box stays checked once checked, also while no meter input plays through.
    const bool checked = shown.playThruChecked || mEditor.meters().playThruBoxChecked();
    mPlayThru->setChecked(checked);
    mPlayThru->setIcon(checked ? mPlayThruOn : mPlayThruOff);
    if (shown.radioViewShown) {
        mRadio.setStation(session.station(), session.band());
        mRadioView->refresh();
    }
}

void SRSourcePage::showSources(const SRSourceTab::Display& shown) {
    const QSignalBlocker quiet(mSource);
    for (int i = 0; i < mSource->count(); ++i) {
        SRSessionEditorController::MenuItem item;
        item.tag = mSource->itemData(i).toInt();
        setItemEnabled(mSource, i,
                       shown.sourceItemEnabled[std::size_t(i)] && mEditor.validateMenuItem(item));
    }
    mSource->setCurrentIndex(shown.sourceIndex.value_or(-1));
}

void SRSourcePage::showDevices(const SRSourceTab::Display& shown) {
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
            SRSessionEditorController::MenuItem menuItem;
            menuItem.tag = item.tag;
            setItemEnabled(mDevice, mDevice->count() - 1,
                           item.enabled && mEditor.validateMenuItem(menuItem));
        }
        mDevice->setCurrentIndex(shown.deviceIndex ? int(*shown.deviceIndex) : -1);
    }
    mDeviceView->setVisible(shown.deviceViewShown);
    mDeviceOptions->setVisible(shown.deviceViewShown && !shown.radioViewShown);
    mRadioView->setVisible(shown.radioViewShown);
}

void SRSourcePage::showTrim(const SRSourceTab::Display& shown) {
    selectData(mTrimMethod, int(shown.trimMethodTag));
    const QSignalBlocker quiet(mTrim);
    mTrim->setValue(int(shown.trimSliderValue * kTrimSteps + 0.5f));
    mTrim->setEnabled(shown.trimEnabled);
    mTrimLabel->setEnabled(shown.trimEnabled);
}
