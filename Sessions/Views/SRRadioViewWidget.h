#pragma once
// The radio station view on screen: FM and AM cells, the station slider, the station field and
// the two band-end fields, showing an SRRadioViewController and reporting the user's moves to
// it. The controller must outlive the widget. Main thread.

#include "SRRadioViewController.h"

#include <QWidget>

class QButtonGroup;
class QLabel;
class QLineEdit;
class QSlider;

class SRRadioViewWidget : public QWidget {
public:
    explicit SRRadioViewWidget(SRRadioViewController& controller, QWidget* parent = nullptr);
    ~SRRadioViewWidget() override;

    // Shows what the controller holds now.
    void refresh();

    // The controls (object names "band", "station", "stationSlider", "low", "high").
    QButtonGroup* bandButtons() const { return band_; }
    QSlider* stationSlider() const { return slider_; }
    QLineEdit* stationField() const { return station_; }
    QLabel* lowFrequencyField() const { return low_; }
    QLabel* highFrequencyField() const { return high_; }

private:
    SRRadioViewController& controller_;
    QButtonGroup* band_ = nullptr;
    QSlider* slider_ = nullptr;
    QLineEdit* station_ = nullptr;
    QLabel* low_ = nullptr;
    QLabel* high_ = nullptr;
    bool refreshing_ = false;
};
