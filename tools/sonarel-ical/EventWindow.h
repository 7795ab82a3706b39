#pragma once
// The calendar's window: the events of its calendar in a list, and for the chosen one its start,
// end and repeat rule (every n days; every n weeks on chosen weekdays; every n months on the
// start's day or weekday; every n years; for ever, until a day or a number of times), which
// "Save" writes to the calendar file, and its coming occurrences, any of which "Remove
// Occurrence" takes out. Changes go through the calendar's own handlers, as a script's would.
// Main thread.

#include "Calendar/CalendarApp.h"
#include "Calendar/CalendarRepeat.h"

#include <QWidget>

#include <optional>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QDateTimeEdit;
class QLabel;
class QListWidget;
class QPushButton;
class QSpinBox;

class EventWindow : public QWidget {
public:
    explicit EventWindow(Calendars::CalendarApp& calendar);

    // Reads the calendar file again, keeping the chosen event when it is still there.
    void reload();
    // Shows the window in front.
    void bringToFront();

private:
    void buildForm();
    void showEventAt(int row);
    void showChoice(const Calendars::RepeatChoice& choice);
    Calendars::RepeatChoice choice() const;
    void updateEnabled();
    void save();
    void removeOccurrence();
    // Runs a handler of the calendar; false with the error shown when it fails.
    bool perform(const char* handler, const std::vector<std::string>& texts);

    Calendars::CalendarApp& calendar_;
    std::vector<Calendars::CalendarEvent> events_;
    std::vector<Foundation::Date> occurrences_;
    std::string chosenUID_;

    QListWidget* eventsList_ = nullptr;
    QDateTimeEdit* start_ = nullptr;
    QDateTimeEdit* end_ = nullptr;
    QComboBox* repeat_ = nullptr;
    QSpinBox* interval_ = nullptr;
    QCheckBox* weekdays_[7] = {};
    QComboBox* monthlyBy_ = nullptr;
    QComboBox* ending_ = nullptr;
    QDateEdit* until_ = nullptr;
    QSpinBox* count_ = nullptr;
    QPushButton* save_ = nullptr;
    QListWidget* occurrencesList_ = nullptr;
    QPushButton* removeOccurrence_ = nullptr;
    QLabel* status_ = nullptr;
    std::string otherRule_;
};
