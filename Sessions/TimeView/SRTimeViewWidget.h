#pragma once
// The time-entry view on screen: a duration field with a stepper, or hours and minutes
// fields with an AM/PM choice, showing an SRTimeView and reporting the user's edits to it.
// The SRTimeView must outlive the widget. Main thread.

#include "SRTimeView.h"

#include <QWidget>

class QButtonGroup;
class QLineEdit;
class QStackedWidget;
class QToolButton;

class SRTimeViewWidget : public QWidget {
public:
    explicit SRTimeViewWidget(SRTimeView& model, QWidget* parent = nullptr);
    ~SRTimeViewWidget() override;

    // Shows what the model holds now.
    void refresh();

    // The controls (object names "hours", "minutes", "duration", "stepUp", "stepDown").
    QLineEdit* hoursField() const { return hours_; }
    QLineEdit* minutesField() const { return minutes_; }
    QLineEdit* durationField() const { return duration_; }
    QToolButton* stepUpButton() const { return stepUp_; }
    QToolButton* stepDownButton() const { return stepDown_; }
    QButtonGroup* amPmGroup() const { return amPm_; }
    // The sub-view shown: the time page or the duration page.
    QWidget* shownPage() const;

private:
    QWidget* makeDurationPage();
    QWidget* makeTimePage();
    QLineEdit* makeField(const char* name, SRTimeView::Field field, int maxLength);
    QToolButton* makeStepButton(const char* name, Qt::ArrowType arrow, int direction);

    SRTimeView& model_;
    QStackedWidget* pages_ = nullptr;
    QWidget* durationPage_ = nullptr;
    QWidget* timePage_ = nullptr;
    QLineEdit* hours_ = nullptr;
    QLineEdit* minutes_ = nullptr;
    QLineEdit* duration_ = nullptr;
    QToolButton* stepUp_ = nullptr;
    QToolButton* stepDown_ = nullptr;
    QButtonGroup* amPm_ = nullptr;
};
