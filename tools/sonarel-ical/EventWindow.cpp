#include "EventWindow.h"

#include "AppleScript/AppleEventDescriptor.h"
#include "AppleScript/ScriptErrors.h"
#include "Calendar/CalendarAlarms.h"
#include "Foundation/Calendar.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QVBoxLayout>

using Calendars::RepeatChoice;
using Foundation::Date;

namespace {

constexpr const char* kWeekdayNames[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr std::size_t kShownOccurrences = 20;
constexpr double kOccurrenceHorizon = 2 * 366 * 86400.0;
constexpr const char* kDateTimeFormat = "yyyy-MM-dd HH:mm:ss";

QDateTime qtDate(Date date) {
    return QDateTime::fromMSecsSinceEpoch(qint64(date.unixTime() * 1000.0));
}

Date dateOf(const QDateTime& time) {
    return Date::fromUnixTime(double(time.toSecsSinceEpoch()));
}

QString text(const std::string& s) {
    return QString::fromStdString(s);
}

std::string shownDate(Date date) {
    return Foundation::Calendar::format(date, "%a %Y-%m-%d %H:%M:%S");
}

// A date and time the user types whole, as the field shows it: what is typed is read as one
// text, never section by section, so a typed date is not mixed with the one shown before. The
// arrows still step the section under the cursor.
class DateTimeField : public QDateTimeEdit {
public:
    explicit DateTimeField(QWidget* parent) : QDateTimeEdit(parent) {
        setDisplayFormat(kDateTimeFormat);
    }

protected:
    // Typed characters go into the text as typed; the field's own editing would place each
    // one into a section of the date shown.
    void keyPressEvent(QKeyEvent* event) override {
        if (event->matches(QKeySequence::SelectAll)) {
            lineEdit()->selectAll();
            return;
        }
        const bool typing = (!event->text().isEmpty() && event->text().at(0).isPrint()) ||
                            event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete;
        if (typing && (event->modifiers() & ~Qt::ShiftModifier) == 0) {
            QCoreApplication::sendEvent(lineEdit(), event);
            return;
        }
        QDateTimeEdit::keyPressEvent(event);
    }
    QValidator::State validate(QString& input, int&) const override {
        if (QDateTime::fromString(input, kDateTimeFormat).isValid()) {
            return QValidator::Acceptable;
        }
        // Partly typed: only the characters of the format, no longer than it.
        static const QRegularExpression partial("^[0-9: -]{0,19}$");
        return partial.match(input).hasMatch() ? QValidator::Intermediate : QValidator::Invalid;
    }
    void fixup(QString& input) const override { input = dateTime().toString(kDateTimeFormat); }
    QDateTime dateTimeFromText(const QString& text) const override {
        const QDateTime typed = QDateTime::fromString(text, kDateTimeFormat);
        return typed.isValid() ? typed : dateTime();
    }
    QString textFromDateTime(const QDateTime& value) const override {
        return value.toString(kDateTimeFormat);
    }
};

} // namespace

EventWindow::EventWindow(Calendars::CalendarApp& calendar) : calendar_(calendar) {
    setObjectName("eventWindow");
    setWindowTitle(
        text(Calendars::kApplicationName + std::string(" - ") + Calendars::kSessionsCalendarName));
    buildForm();
    reload();
}

void EventWindow::buildForm() {
    auto* columns = new QHBoxLayout(this);
    eventsList_ = new QListWidget(this);
    eventsList_->setObjectName("events");
    columns->addWidget(eventsList_, 1);

    auto* right = new QVBoxLayout;
    columns->addLayout(right, 2);
    auto* form = new QFormLayout;
    right->addLayout(form);
    start_ = new DateTimeField(this);
    start_->setObjectName("start");
    end_ = new DateTimeField(this);
    end_->setObjectName("end");
    form->addRow("Start", start_);
    form->addRow("End", end_);

    repeat_ = new QComboBox(this);
    repeat_->setObjectName("repeat");
    repeat_->addItems({"Never", "Daily", "Weekly", "Monthly", "Yearly", "Custom"});
    form->addRow("Repeat", repeat_);
    interval_ = new QSpinBox(this);
    interval_->setObjectName("interval");
    interval_->setRange(1, 999);
    form->addRow("Every", interval_);
    auto* days = new QHBoxLayout;
    for (int day = 0; day < 7; ++day) {
        weekdays_[day] = new QCheckBox(kWeekdayNames[day], this);
        weekdays_[day]->setObjectName(QString("day%1").arg(day));
        days->addWidget(weekdays_[day]);
    }
    form->addRow("On", days);
    monthlyBy_ = new QComboBox(this);
    monthlyBy_->setObjectName("monthlyBy");
    monthlyBy_->addItems({"On the start's day of the month", "On the start's weekday"});
    form->addRow("Monthly", monthlyBy_);
    ending_ = new QComboBox(this);
    ending_->setObjectName("ending");
    ending_->addItems({"Never", "Until", "Count"});
    form->addRow("Ends", ending_);
    until_ = new QDateEdit(this);
    until_->setObjectName("until");
    until_->setDisplayFormat("yyyy-MM-dd");
    form->addRow("Until", until_);
    count_ = new QSpinBox(this);
    count_->setObjectName("count");
    count_->setRange(1, 9999);
    form->addRow("Times", count_);
    save_ = new QPushButton("Save", this);
    save_->setObjectName("save");
    right->addWidget(save_);

    right->addWidget(new QLabel("Coming occurrences", this));
    occurrencesList_ = new QListWidget(this);
    occurrencesList_->setObjectName("occurrences");
    right->addWidget(occurrencesList_);
    removeOccurrence_ = new QPushButton("Remove Occurrence", this);
    removeOccurrence_->setObjectName("removeOccurrence");
    right->addWidget(removeOccurrence_);
    status_ = new QLabel(this);
    status_->setObjectName("status");
    right->addWidget(status_);

    connect(eventsList_, &QListWidget::currentRowChanged, this,
            [this](int row) { showEventAt(row); });
    connect(repeat_, &QComboBox::currentIndexChanged, this, [this] { updateEnabled(); });
    connect(ending_, &QComboBox::currentIndexChanged, this, [this] { updateEnabled(); });
    connect(save_, &QPushButton::clicked, this, [this] { save(); });
    connect(removeOccurrence_, &QPushButton::clicked, this, [this] { removeOccurrence(); });
    resize(760, 420);
}

void EventWindow::reload() {
    std::optional<Calendars::CalendarDocument> document =
        Calendars::CalendarDocument::read(calendar_.calendarPath());
    events_ = document ? document->events() : std::vector<Calendars::CalendarEvent>{};
    const std::string keep = chosenUID_;
    QSignalBlocker block(eventsList_);
    eventsList_->clear();
    int chosen = events_.empty() ? -1 : 0;
    for (std::size_t i = 0; i < events_.size(); ++i) {
        eventsList_->addItem(text(events_[i].summary + "  " + shownDate(events_[i].start)));
        if (events_[i].uid == keep) {
            chosen = int(i);
        }
    }
    eventsList_->setCurrentRow(chosen);
    showEventAt(chosen);
}

void EventWindow::bringToFront() {
    show();
    raise();
    activateWindow();
}

void EventWindow::showEventAt(int row) {
    const bool any = row >= 0 && std::size_t(row) < events_.size();
    chosenUID_ = any ? events_[std::size_t(row)].uid : std::string();
    occurrencesList_->clear();
    occurrences_.clear();
    if (any) {
        const Calendars::CalendarEvent& event = events_[std::size_t(row)];
        start_->setDateTime(qtDate(event.start));
        end_->setDateTime(qtDate(event.end.value_or(event.start)));
        showChoice(Calendars::repeatChoice(event.recurrence));
        const Date now = Date::now();
        occurrences_ = Calendars::occurrencesBetween(event, now.addingTimeInterval(-1),
                                                     now.addingTimeInterval(kOccurrenceHorizon),
                                                     kShownOccurrences);
        for (Date occurrence : occurrences_) {
            occurrencesList_->addItem(text(shownDate(occurrence)));
        }
    }
    for (QWidget* w : std::initializer_list<QWidget*>{start_, end_, repeat_, save_})
        w->setEnabled(any);
    updateEnabled();
}

void EventWindow::showChoice(const RepeatChoice& choice) {
    otherRule_ = choice.other;
    repeat_->setCurrentIndex(int(choice.frequency));
    interval_->setValue(choice.interval);
    for (int day = 0; day < 7; ++day) {
        weekdays_[day]->setChecked(std::find(choice.weekdays.begin(), choice.weekdays.end(), day) !=
                                   choice.weekdays.end());
    }
    monthlyBy_->setCurrentIndex(int(choice.monthlyBy));
    ending_->setCurrentIndex(int(choice.ending));
    until_->setDate(choice.ending == RepeatChoice::Ending::Until ? qtDate(choice.until).date()
                                                                 : start_->date().addMonths(1));
    count_->setValue(choice.count);
}

RepeatChoice EventWindow::choice() const {
    RepeatChoice c;
    c.frequency = RepeatChoice::Frequency(repeat_->currentIndex());
    c.interval = interval_->value();
    for (int day = 0; day < 7; ++day) {
        if (weekdays_[day]->isChecked()) {
            c.weekdays.push_back(day);
        }
    }
    c.monthlyBy = RepeatChoice::MonthlyBy(monthlyBy_->currentIndex());
    c.ending = RepeatChoice::Ending(ending_->currentIndex());
    c.until = dateOf(QDateTime(until_->date(), QTime(0, 0)));
    c.count = count_->value();
    c.other = otherRule_;
    return c;
}

void EventWindow::updateEnabled() {
    using F = RepeatChoice::Frequency;
    const bool chosen = !chosenUID_.empty();
    const auto f = F(repeat_->currentIndex());
    const bool repeats = chosen && f != F::Never && f != F::Other;
    interval_->setEnabled(repeats);
    for (QCheckBox* box : weekdays_) {
        box->setEnabled(repeats && f == F::Weekly);
    }
    monthlyBy_->setEnabled(repeats && f == F::Monthly);
    ending_->setEnabled(repeats);
    until_->setEnabled(repeats && ending_->currentIndex() == int(RepeatChoice::Ending::Until));
    count_->setEnabled(repeats && ending_->currentIndex() == int(RepeatChoice::Ending::Count));
    removeOccurrence_->setEnabled(chosen && !occurrences_.empty());
}

bool EventWindow::perform(const char* handler, const std::vector<std::string>& texts) {
    NSAppleEventDescriptor arguments = NSAppleEventDescriptor::listDescriptor();
    for (const std::string& t : texts) {
        arguments.insertDescriptor(NSAppleEventDescriptor::descriptorWithString(t), 0);
    }
    ScriptErrorInfo errors;
    if (calendar_.perform(handler, arguments, errors.get())) {
        status_->clear();
        return true;
    }
    const std::optional<std::string> message = errors.message();
    status_->setText(message ? text(*message) : QString("The change was not saved."));
    return false;
}

void EventWindow::save() {
    if (chosenUID_.empty()) {
        return;
    }
    const Date start = dateOf(start_->dateTime());
    const Date end = dateOf(end_->dateTime());
    if (!(start < end)) {
        status_->setText("The end must come after the start; nothing was saved.");
        return;
    }
    auto dateText = [](Date d) {
        return Foundation::Calendar::format(d, Calendars::kDateTextFormat);
    };
    perform("changeevent",
            {chosenUID_, dateText(start), dateText(end), Calendars::ruleText(choice(), start)});
}

void EventWindow::removeOccurrence() {
    const int row = occurrencesList_->currentRow();
    if (chosenUID_.empty() || row < 0 || std::size_t(row) >= occurrences_.size()) {
        return;
    }
    perform("removeoccurrence",
            {chosenUID_, Foundation::Calendar::format(occurrences_[std::size_t(row)],
                                                      Calendars::kDateTextFormat)});
}
