#include "SRRadioViewWidget.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>

#include <cmath>

SRRadioViewWidget::SRRadioViewWidget(SRRadioViewController& controller, QWidget* parent)
    : QWidget(parent), controller_(controller) {
    auto* layout = new QGridLayout(this);
    band_ = new QButtonGroup(this);
    band_->setObjectName("band");
    auto* fm = new QRadioButton("FM", this);
    auto* am = new QRadioButton("AM", this);
    band_->addButton(fm, SRRadioViewController::kFM);
    band_->addButton(am, SRRadioViewController::kAM);
    station_ = new QLineEdit(this);
    station_->setObjectName("station");
    station_->setReadOnly(true);
    slider_ = new QSlider(Qt::Horizontal, this);
    slider_->setObjectName("stationSlider");
    low_ = new QLabel(this);
    low_->setObjectName("low");
    high_ = new QLabel(this);
    high_->setObjectName("high");
    layout->addWidget(fm, 0, 0);
    layout->addWidget(am, 0, 1);
    layout->addWidget(station_, 0, 2);
    layout->addWidget(low_, 1, 0);
    layout->addWidget(slider_, 1, 1);
    layout->addWidget(high_, 1, 2);

    connect(slider_, &QSlider::valueChanged, this, [this](int position) {
        if (!refreshing_)
            controller_.updateStation(double(position));
    });
    connect(band_, &QButtonGroup::idClicked, this,
            [this](int tag) { controller_.updateBand(unsigned(tag)); });
    controller_.setRedisplayHandler([this] { refresh(); });
    refresh();
}

SRRadioViewWidget::~SRRadioViewWidget() {
    controller_.setRedisplayHandler(nullptr);
}

void SRRadioViewWidget::refresh() {
    refreshing_ = true;
    if (auto* cell = band_->button(int(controller_.selectedBandTag())))
        cell->setChecked(true);
    slider_->setRange(int(controller_.sliderMinimum()), int(controller_.sliderMaximum()));
    slider_->setValue(int(std::lround(controller_.sliderPosition())));
    station_->setText(QString::fromStdString(controller_.stationText()));
    low_->setText(QString::fromStdString(controller_.lowFrequencyText()));
    high_->setText(QString::fromStdString(controller_.highFrequencyText()));
    refreshing_ = false;
}
