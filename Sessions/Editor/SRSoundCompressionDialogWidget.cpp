#include "SRSoundCompressionDialogWidget.h"

#include "AppKit/Application.h"
#include "AppKit/Window.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QFormLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QString rateTitle(UnsignedFixed rate) {
    return QString::number(double(rate) / 65536.0 / 1000.0, 'f', 3) + " kHz";
}

QString channelsTitle(short channels) {
    if (channels == 1)
        return "Mono";
    if (channels == 2)
        return "Stereo";
    return QString::number(channels) + " channels";
}

// Fills a pop-up with the values, each item carrying its value, and selects the current one.
template <typename T, typename Title>
void fill(QComboBox* popUp, const std::vector<T>& values, T current, Title title) {
    popUp->clear();
    for (T v : values) {
        popUp->addItem(title(v), QVariant::fromValue<qlonglong>(qlonglong(v)));
        if (v == current)
            popUp->setCurrentIndex(popUp->count() - 1);
    }
}

// Room a title bar takes beside its title: the window menu, minimise, maximise and close
// buttons and the margins between them.
constexpr int kTitleBarButtons = 160;

} // namespace

int SRSoundCompressionDialogWidget::titleBarWidth(const QWidget& window) {
    // The title as the window manager gets it: with the application's name after it.
    QString shown = window.windowTitle();
    const QString application = QGuiApplication::applicationDisplayName();
    if (!application.isEmpty() && !shown.contains(application))
        shown += QString::fromUtf8(" \u2014 ") + application;
    QFont titleFont = window.font();
    titleFont.setBold(true);
    return QFontMetrics(titleFont).horizontalAdvance(shown) + kTitleBarButtons;
}

SRSoundCompressionDialogWidget::SRSoundCompressionDialogWidget(SoundCompressionDialogModel& model,
                                                               QWidget* parent)
    : QDialog(parent), mModel(model), mCompressor(new QComboBox), mRate(new QComboBox),
      mSize(new QComboBox), mChannels(new QComboBox), mBitRate(new QComboBox),
      mForm(new QFormLayout) {
    setWindowTitle("Sound Settings");
    mForm->addRow("Compressor:", mCompressor);
    mForm->addRow("Rate:", mRate);
    mForm->addRow("Size:", mSize);
    mForm->addRow("Use:", mChannels);
    mForm->addRow("Bit rate:", mBitRate);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    mOk = buttons->button(QDialogButtonBox::Ok);
    mCancel = buttons->button(QDialogButtonBox::Cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(mForm);
    layout->addWidget(buttons);
    setMinimumWidth(titleBarWidth(*this));

    for (const auto& option : mModel.compressors())
        mCompressor->addItem(QString::fromStdString(option.name),
                             QVariant::fromValue<qlonglong>(qlonglong(option.subtype)));
    showChoice();

    auto chosen = [](QComboBox* popUp) { return popUp->currentData().toLongLong(); };
    connect(mCompressor, &QComboBox::currentIndexChanged, this, [this, chosen](int) {
        if (!mFilling)
            mModel.selectCompressor(OSType(chosen(mCompressor)));
        showChoice();
    });
    connect(mRate, &QComboBox::currentIndexChanged, this, [this, chosen](int) {
        if (!mFilling)
            mModel.selectSampleRate(UnsignedFixed(chosen(mRate)));
    });
    connect(mSize, &QComboBox::currentIndexChanged, this, [this, chosen](int) {
        if (!mFilling)
            mModel.selectSampleSize(short(chosen(mSize)));
    });
    connect(mChannels, &QComboBox::currentIndexChanged, this, [this, chosen](int) {
        if (!mFilling)
            mModel.selectChannels(short(chosen(mChannels)));
    });
    connect(mBitRate, &QComboBox::currentIndexChanged, this, [this, chosen](int) {
        if (!mFilling)
            mModel.selectBitRate(std::uint32_t(chosen(mBitRate)));
    });
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void SRSoundCompressionDialogWidget::showChoice() {
    mFilling = true;
    const SoundCompressionChoice& choice = mModel.choice();
    for (int i = 0; i < mCompressor->count(); ++i)
        if (OSType(mCompressor->itemData(i).toLongLong()) == choice.compressor)
            mCompressor->setCurrentIndex(i);
    fill(mRate, mModel.sampleRates(), choice.sampleRate, rateTitle);
    fill(mSize, mModel.sampleSizes(), choice.sampleSize,
         [](short bits) { return QString::number(bits) + " bit"; });
    fill(mChannels, mModel.channelCounts(), choice.channels, channelsTitle);
    const auto bitRates = mModel.bitRates();
    fill(mBitRate, bitRates, choice.bitRate,
         [](std::uint32_t bps) { return QString::number(bps / 1000) + " kbps"; });
    mForm->setRowVisible(mBitRate, !bitRates.empty());
    mFilling = false;
}

bool SRSoundCompressionPresenter::runModal(SoundCompressionDialogModel& model) {
    auto* dialog = new SRSoundCompressionDialogWidget(model);
    AppKit::Application* app = AppKit::Application::shared();
    if (app == nullptr) {
        const bool accepted = dialog->exec() == QDialog::Accepted;
        delete dialog;
        return accepted;
    }
    // The window owns the dialog from here on.
    AppKit::Window window(dialog);
    QObject::connect(dialog, &QDialog::finished, dialog, [app](int result) {
        app->stopModalWithCode(result == QDialog::Accepted ? 1 : 0);
    });
    return app->runModalForWindow(window) == 1;
}

void SRSoundCompressionPresenter_Install() {
    static SRSoundCompressionPresenter presenter;
    SoundCompressionDialog_SetPresenter(&presenter);
}
