#include "SRTimeViewWidget.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Replaces a field's text only when it differs, so that typing keeps its cursor.
void showText(QLineEdit* field, const std::string& text) {
    const QString value = QString::fromStdString(text);
    if (field->text() != value) {
        field->setText(value);
    }
}

} // namespace

SRTimeViewWidget::SRTimeViewWidget(SRTimeView& model, QWidget* parent)
    : QWidget(parent), model_(model) {
    pages_ = new QStackedWidget(this);
    durationPage_ = makeDurationPage();
    timePage_ = makeTimePage();
    pages_->addWidget(durationPage_);
    pages_->addWidget(timePage_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(pages_);
    model_.setRedisplayHandler([this] { refresh(); });
    refresh();
}

SRTimeViewWidget::~SRTimeViewWidget() {
    model_.setRedisplayHandler(nullptr);
}

QLineEdit* SRTimeViewWidget::makeField(const char* name, SRTimeView::Field field, int maxLength) {
    auto* edit = new QLineEdit;
    edit->setObjectName(name);
    edit->setMaxLength(maxLength);
    edit->setAlignment(Qt::AlignRight);
    // The fields take whole numbers only.
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), edit));
    edit->setFixedWidth(edit->fontMetrics().horizontalAdvance('0') * (maxLength + 2) + 8);
    connect(edit, &QLineEdit::textEdited, this, [this, field](const QString& text) {
        model_.textDidChange(field, text.toStdString());
    });
    return edit;
}

QToolButton* SRTimeViewWidget::makeStepButton(const char* name, Qt::ArrowType arrow,
                                              int direction) {
    auto* button = new QToolButton;
    button->setObjectName(name);
    button->setArrowType(arrow);
    button->setAutoRepeat(true);
    button->setFixedSize(18, 12);
    connect(button, &QToolButton::clicked, this,
            [this, direction] { model_.stepperClicked(direction); });
    return button;
}

QWidget* SRTimeViewWidget::makeDurationPage() {
    auto* page = new QWidget;
    duration_ = makeField("duration", SRTimeView::Field::Duration, 5);
    stepUp_ = makeStepButton("stepUp", Qt::UpArrow, +1);
    stepDown_ = makeStepButton("stepDown", Qt::DownArrow, -1);
    // The two arrows stay together beside the field however tall the row is.
    auto* stepper = new QVBoxLayout;
    stepper->setSpacing(0);
    stepper->addStretch();
    stepper->addWidget(stepUp_);
    stepper->addWidget(stepDown_);
    stepper->addStretch();
    auto* row = new QHBoxLayout(page);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(duration_);
    row->addLayout(stepper);
    row->addWidget(new QLabel("minutes"));
    row->addStretch();
    return page;
}

QWidget* SRTimeViewWidget::makeTimePage() {
    auto* page = new QWidget;
    hours_ = makeField("hours", SRTimeView::Field::Hours, 2);
    minutes_ = makeField("minutes", SRTimeView::Field::Minutes, 2);
    amPm_ = new QButtonGroup(page);
    auto* am = new QRadioButton("AM");
    auto* pm = new QRadioButton("PM");
    amPm_->addButton(am, 0);
    amPm_->addButton(pm, 1);
    connect(amPm_, &QButtonGroup::idClicked, this, [this](int tag) { model_.selectAMPM(tag); });
    auto* row = new QHBoxLayout(page);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(hours_);
    row->addWidget(new QLabel(":"));
    row->addWidget(minutes_);
    row->addWidget(am);
    row->addWidget(pm);
    row->addStretch();
    return page;
}

QWidget* SRTimeViewWidget::shownPage() const {
    return pages_->currentWidget();
}

void SRTimeViewWidget::refresh() {
    showText(hours_, model_.hoursText());
    showText(minutes_, model_.minutesText());
    showText(duration_, model_.durationText());
    if (QAbstractButton* cell = amPm_->button(model_.amPmTag())) {
        cell->setChecked(true);
    }
    pages_->setCurrentWidget(model_.isShowingTimeView() ? timePage_ : durationPage_);
}
