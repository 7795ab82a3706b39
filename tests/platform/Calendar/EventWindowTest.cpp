// The calendar program's window, offscreen, on a calendar in a temporary home.
#include "tools/sonarel-ical/EventWindow.h"

#include "Calendar/CalendarAlarms.h"
#include "Foundation/Calendar.h"

#include "CalendarTestSupport.h"
#include "tests/platform/Automator/QtTestApplication.h"
#include "tests/platform/Foundation/TempHome.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTimeEdit>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <gtest/gtest.h>

#include <memory>

namespace {

using D = NSAppleEventDescriptor;

QDateTime qtDateOf(Foundation::Date date) {
    return QDateTime::fromSecsSinceEpoch(qint64(date.unixTime()));
}

class EventWindowTest : public ::testing::Test {
protected:
    EventWindowTest() {
        qtTestApplication();
        D args = D::listDescriptor();
        for (const char* t : {"IMA 4:1", "Morning Show", "/s/Sonarel_1.snrl"}) {
            args.insertDescriptor(D::descriptorWithString(t), 0);
        }
        EXPECT_TRUE(calendar.perform("makenewevent", args, nullptr));
        window = std::make_unique<EventWindow>(calendar);
    }
    template <typename T> T* child(const char* name) {
        T* w = window->findChild<T*>(name);
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    Calendars::CalendarEvent stored() {
        auto document = Calendars::CalendarDocument::read(calendar.calendarPath());
        return document ? document->events().at(0) : Calendars::CalendarEvent{};
    }

    caltest::ScopedTimeZone zone{"Europe/Berlin"};
    TempHome home;
    Calendars::CalendarApp calendar{Calendars::kSessionsCalendarName,
                                    Calendars::CalendarApp::Script::Served};
    std::unique_ptr<EventWindow> window;
};

TEST_F(EventWindowTest, TheUserSetsDatesAndARepeatRuleAndRemovesAnOccurrence) {
    calendar.setChangeAction([this] { window->reload(); });
    ASSERT_EQ(child<QListWidget>("events")->count(), 1);
    EXPECT_TRUE(child<QListWidget>("events")->item(0)->text().startsWith("Morning Show"));

    // Next Monday at 07:30 for half an hour, every second week on Monday and Wednesday, 5 times.
    Foundation::DateComponents c = Foundation::Calendar::localComponents(Foundation::Date::now());
    c.day += (9 - c.weekday) % 7 + 7; // a Monday one to two weeks ahead
    c.hour = 7;
    c.minute = 30;
    c.second = 0;
    c.fraction = 0;
    const Foundation::Date start = *Foundation::Calendar::dateFromLocalComponents(c);
    const QDateTime qtStart = QDateTime::fromSecsSinceEpoch(qint64(start.unixTime()));
    child<QDateTimeEdit>("start")->setDateTime(qtStart);
    child<QDateTimeEdit>("end")->setDateTime(qtStart.addSecs(1800));
    child<QComboBox>("repeat")->setCurrentIndex(2); // Weekly
    child<QSpinBox>("interval")->setValue(2);
    child<QCheckBox>("day1")->setChecked(true);
    child<QCheckBox>("day3")->setChecked(true);
    child<QComboBox>("ending")->setCurrentIndex(2); // Count
    child<QSpinBox>("count")->setValue(5);
    child<QPushButton>("save")->click();

    Calendars::CalendarEvent e = stored();
    EXPECT_EQ(e.start, start);
    EXPECT_EQ(e.end, start.addingTimeInterval(1800));
    // The calendar writes the parts in its own order.
    const Calendars::RepeatChoice rule = Calendars::repeatChoice(e.recurrence);
    EXPECT_EQ(rule.frequency, Calendars::RepeatChoice::Frequency::Weekly) << e.recurrence;
    EXPECT_EQ(rule.interval, 2);
    EXPECT_EQ(rule.weekdays, (std::vector<int>{1, 3}));
    EXPECT_EQ(rule.ending, Calendars::RepeatChoice::Ending::Count);
    EXPECT_EQ(rule.count, 5);
    EXPECT_EQ(e.alarms.at(0).path, "/s/Sonarel_1.snrl");
    QListWidget* occurrences = child<QListWidget>("occurrences");
    ASSERT_EQ(occurrences->count(), 5);

    occurrences->setCurrentRow(1); // the Wednesday of the first week
    child<QPushButton>("removeOccurrence")->click();
    e = stored();
    ASSERT_EQ(e.excludedDates.size(), 1u);
    EXPECT_EQ(e.excludedDates[0], start.addingTimeInterval(2 * 86400));
    EXPECT_EQ(child<QListWidget>("occurrences")->count(), 4);
}

TEST_F(EventWindowTest, AnEndAtTheStartIsRefusedAndSaysSo) {
    const Calendars::CalendarEvent before = stored();
    const QDateTime start = child<QDateTimeEdit>("start")->dateTime().addSecs(3600);
    child<QDateTimeEdit>("start")->setDateTime(start);
    child<QDateTimeEdit>("end")->setDateTime(start);
    child<QPushButton>("save")->click();
    EXPECT_FALSE(window->findChild<QLabel*>("status")->text().isEmpty());
    EXPECT_EQ(stored().start, before.start) << "an event without length was saved";
    EXPECT_EQ(stored().end, before.end);
}

TEST_F(EventWindowTest, AnEndBeforeTheStartIsRefusedAndSaysSo) {
    const QDateTime start = child<QDateTimeEdit>("start")->dateTime();
    child<QDateTimeEdit>("end")->setDateTime(start.addSecs(-60));
    child<QPushButton>("save")->click();
    EXPECT_FALSE(window->findChild<QLabel*>("status")->text().isEmpty());
    EXPECT_EQ(stored().end, stored().start.addingTimeInterval(Calendars::kNewEventLength));
}

// Typing into a field as a user does: everything selected, then the characters, then Return.
void type(QWidget* field, const QString& text) {
    field->setFocus();
    QKeyEvent all(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier, "");
    QCoreApplication::sendEvent(field, &all);
    for (QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(field, &press);
    }
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "");
    QCoreApplication::sendEvent(field, &enter);
}

TEST_F(EventWindowTest, ATypedStartAndEndAreTheDatesTyped) {
    const QDateTime typed = QDateTime::currentDateTime().addDays(40);
    const QString start = typed.toString("yyyy-MM-dd") + " 10:15:00";
    const QString end = typed.toString("yyyy-MM-dd") + " 11:45:30";
    type(child<QDateTimeEdit>("start"), start);
    type(child<QDateTimeEdit>("end"), end);
    EXPECT_EQ(child<QDateTimeEdit>("start")->dateTime().toString("yyyy-MM-dd HH:mm:ss"), start);
    EXPECT_EQ(child<QDateTimeEdit>("end")->dateTime().toString("yyyy-MM-dd HH:mm:ss"), end);
    child<QPushButton>("save")->click();
    EXPECT_EQ(qtDateOf(stored().start).toString("yyyy-MM-dd HH:mm:ss"), start);
    EXPECT_EQ(qtDateOf(stored().end.value_or(stored().start)).toString("yyyy-MM-dd HH:mm:ss"), end);
}

} // namespace
