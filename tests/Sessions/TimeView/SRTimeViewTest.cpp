// The time-entry view as the user sees it: what its fields show after each edit, the
// duration and time of day it gives, and when it tells its target. Built once against each
// build of the view; the expectations that differ say which build they are for.

#include "Sessions/TimeView/SRTimeView.h"

#include "Foundation/Calendar.h"
#include "Foundation/Clock.h"

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>
#include <memory>

namespace {

// A case's own name as the name of its test.
template <class Case> std::string caseName(const testing::TestParamInfo<Case>& info) {
    return info.param.name;
}

constexpr bool kActionBuild = SONAREL_TIMEVIEW_ACTION_BUILD;

using Foundation::Calendar::dateFromLocalComponents;
using Foundation::Calendar::localComponents;

Foundation::Date localDate(int year, int month, int day, int hour, int minute) {
    return *dateFromLocalComponents(Foundation::DateComponents{year, month, day, hour, minute});
}

// Pins the time zone and sets a virtual clock, so "today" and "now" are the test's own.
class TimeViewTest : public testing::Test {
protected:
    void SetUp() override {
        ::setenv("TZ", "Europe/Berlin", 1);
        ::tzset();
        setNow(localDate(2026, 3, 10, 10, 0));
    }
    void TearDown() override { Foundation::setProcessClock(nullptr); }
    void setNow(Foundation::Date date) {
        Foundation::setProcessClock(
            std::make_shared<Foundation::VirtualClock>(date.timeIntervalSinceReferenceDate()));
    }
    // A view showing 09:07 AM and 0 minutes, whose target counts the changes it is told.
    std::unique_ptr<SRTimeView> makeView() {
        auto view = std::make_unique<SRTimeView>();
        view->setDate(localDate(2026, 3, 10, 9, 7));
        view->setDuration(0);
        view->setTarget(this);
        view->setAction([this](SRTimeView&) { ++told; });
        return view;
    }
    int told = 0;
};

TEST_F(TimeViewTest, FreshViewShowsDurationEntryAndTheCurrentTime) {
    setNow(localDate(2026, 3, 10, 15, 4));
    SRTimeView view;
    EXPECT_FALSE(view.isShowingTimeView());
    EXPECT_EQ(view.durationText(), "0");
    EXPECT_EQ(view.duration(), 0.0);
    EXPECT_EQ(view.hoursText(), "03");
    EXPECT_EQ(view.minutesText(), "04");
    EXPECT_EQ(view.amPmTag(), 1);
}

struct DurationCase {
    const char* name;
    double seconds;
    std::string field;
    double duration;
};

class SetDuration : public TimeViewTest, public testing::WithParamInterface<DurationCase> {};

TEST_P(SetDuration, ShowsWholeMinutes) {
    SRTimeView view;
    view.setDuration(GetParam().seconds);
    EXPECT_EQ(view.durationText(), GetParam().field);
    EXPECT_EQ(view.duration(), GetParam().duration);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SetDuration,
    testing::Values(DurationCase{"NinetySecondsIsOneMinute", 90.0, "1", 60.0},
                    DurationCase{"FiftyNineSecondsIsNone", 59.0, "0", 0.0},
                    DurationCase{"OneHour", 3600.0, "60", 3600.0},
                    DurationCase{"NegativeTruncatesTowardZero", -30.0, "0", 0.0},
                    DurationCase{"NegativeMinutesStepperHoldsMinimum", -120.0, "-2", 0.0},
                    DurationCase{"BeyondStepperMaximum", 1e7, "166666",
                                 SRTimeView::kMaxDurationMinutes * 60.0},
                    DurationCase{"NotANumber", std::nan(""), "0", 0.0}),
    caseName<DurationCase>);

struct SetDateCase {
    const char* name;
    int hour;
    int minute;
    std::string hours;
    std::string minutes;
    int amPm;
};

class SetDate : public TimeViewTest, public testing::WithParamInterface<SetDateCase> {};

TEST_P(SetDate, ShowsTwelveHourClock) {
    const SetDateCase& c = GetParam();
    SRTimeView view;
    view.setDate(localDate(2026, 3, 10, c.hour, c.minute));
    EXPECT_EQ(view.hoursText(), c.hours);
    EXPECT_EQ(view.minutesText(), c.minutes);
    EXPECT_EQ(view.amPmTag(), c.amPm);
}

INSTANTIATE_TEST_SUITE_P(Cases, SetDate,
                         testing::Values(SetDateCase{"HalfPastMidnight", 0, 30, "12", "30", 0},
                                         SetDateCase{"JustAfterNoon", 12, 5, "12", "05", 1},
                                         SetDateCase{"Morning", 9, 7, "09", "07", 0},
                                         SetDateCase{"LastMinuteOfDay", 23, 59, "11", "59", 1}),
                         caseName<SetDateCase>);

struct DateCase {
    const char* name;
    std::string hours;
    std::string minutes;
    int amPm;
    bool valid;
    int hour;   // of the date given
    int minute; // of the date given
    int day;    // of March 2026; now is the 10th at 10:00
};

class TimeOfDay : public TimeViewTest, public testing::WithParamInterface<DateCase> {};

TEST_P(TimeOfDay, TodayAtTheEnteredTime) {
    const DateCase& c = GetParam();
    SRTimeView view;
    view.showTimeView();
    view.textDidChange(SRTimeView::Field::Hours, c.hours);
    view.textDidChange(SRTimeView::Field::Minutes, c.minutes);
    view.selectAMPM(c.amPm);
    auto date = view.date();
    ASSERT_EQ(date.has_value(), c.valid);
    if (date) {
        EXPECT_EQ(*date, localDate(2026, 3, c.day, c.hour, c.minute));
    }
}

// A time before now is today's in the application's build (its caller decides) and
// tomorrow's in the action's.
constexpr int kPastDay = kActionBuild ? 11 : 10;

INSTANTIATE_TEST_SUITE_P(
    Cases, TimeOfDay,
    testing::Values(DateCase{"TwelveAmIsMidnight", "12", "30", 0, true, 0, 30, kPastDay},
                    DateCase{"TwelvePmIsNoon", "12", "05", 1, true, 12, 5, 10},
                    DateCase{"SingleDigits", "1", "5", 1, true, 13, 5, 10},
                    DateCase{"EarlierThisMorning", "09", "59", 0, true, 9, 59, kPastDay},
                    DateCase{"NowExactlyIsNotPast", "10", "00", 0, true, 10, 0, 10},
                    DateCase{"NeitherAmNorPm", "10", "30", 2, false, 0, 0, 0},
                    DateCase{"MinutesNotANumber", "10", "x", 0, false, 0, 0, 0}),
    caseName<DateCase>);

TEST_F(TimeViewTest, PastTimeAcrossDaylightSavingEnd) {
    // Summer time ends at 03:00 on 25 October 2026: tomorrow's 10 PM is 25 hours away.
    setNow(localDate(2026, 10, 24, 23, 0));
    SRTimeView view;
    view.setDate(localDate(2026, 10, 24, 22, 0));
    auto date = view.date();
    ASSERT_TRUE(date);
    const Foundation::DateComponents parts = localComponents(*date);
    EXPECT_EQ(parts.day, kActionBuild ? 25 : 24);
    EXPECT_EQ(parts.hour, 22);
    EXPECT_EQ(parts.minute, 0);
}

struct EditCase {
    const char* name;
    SRTimeView::Field field;
    std::string typed;
    std::string hours;
    std::string minutes;
    std::string duration;
    int stepper;
    int told;
};

class TypedText : public TimeViewTest, public testing::WithParamInterface<EditCase> {};

TEST_P(TypedText, FieldsShowAfterTheChange) {
    const EditCase& c = GetParam();
    auto view = makeView();
    view->textDidChange(c.field, c.typed);
    EXPECT_EQ(view->hoursText(), c.hours);
    EXPECT_EQ(view->minutesText(), c.minutes);
    EXPECT_EQ(view->durationText(), c.duration);
    EXPECT_EQ(view->stepperValue(), c.stepper);
    EXPECT_EQ(told, c.told);
}

using F = SRTimeView::Field;
constexpr int kMax = SRTimeView::kMaxDurationMinutes;

#if SONAREL_TIMEVIEW_ACTION_BUILD
// Only the duration field is listened to, and nothing typed is corrected.
const auto kEditCases = testing::Values(
    EditCase{"HourAboveTwelveKept", F::Hours, "13", "13", "07", "0", 0, 0},
    EditCase{"HourZeroKept", F::Hours, "0", "0", "07", "0", 0, 0},
    EditCase{"MinutesAboveFiftyNineKept", F::Minutes, "75", "09", "75", "0", 0, 0},
    EditCase{"NegativeMinutesKept", F::Minutes, "-3", "09", "-3", "0", 0, 0},
    EditCase{"DurationToStepper", F::Duration, "45", "09", "07", "45", 45, 1},
    EditCase{"DurationBeyondMaximumNotWrittenBack", F::Duration, "99999", "09", "07", "99999", kMax,
             1},
    EditCase{"DurationTextLeftAsTyped", F::Duration, "abc", "09", "07", "abc", 0, 1});
#else
const auto kEditCases = testing::Values(
    EditCase{"HourAboveTwelve", F::Hours, "13", "12", "07", "0", 0, 1},
    EditCase{"HourZero", F::Hours, "0", "1", "07", "0", 0, 1},
    EditCase{"NegativeHour", F::Hours, "-5", "1", "07", "0", 0, 1},
    EditCase{"MinutesAboveFiftyNine", F::Minutes, "75", "09", "59", "0", 0, 1},
    EditCase{"NegativeMinutes", F::Minutes, "-3", "09", "0", "0", 0, 1},
    EditCase{"ValidMinutesKept", F::Minutes, "5", "09", "5", "0", 0, 1},
    EditCase{"DurationToStepper", F::Duration, "45", "09", "07", "45", 45, 1},
    EditCase{"DurationClampedToMaximum", F::Duration, "99999", "09", "07", std::to_string(kMax),
             kMax, 1},
    EditCase{"DurationTextBecomesNumber", F::Duration, "abc", "09", "07", "0", 0, 1});
#endif
INSTANTIATE_TEST_SUITE_P(Cases, TypedText, kEditCases, caseName<EditCase>);

#if !SONAREL_TIMEVIEW_ACTION_BUILD

TEST_F(TimeViewTest, DurationBelowStepperMinimumShowsMinimum) {
    auto view = makeView();
    view->setMinStepperValue(1);
    view->textDidChange(F::Duration, "0");
    EXPECT_EQ(view->durationText(), "1");
    EXPECT_EQ(view->duration(), 60.0);
}

struct ValidCase {
    const char* name;
    SRTimeView::Field field;
    std::string typed;
    bool valid;
};

class InputIsValid : public TimeViewTest, public testing::WithParamInterface<ValidCase> {};

// Typing corrects hours and minutes out of range; an entry that still makes no time (an
// emptied minutes field) is invalid, so it cannot be accepted as some other time.
TEST_P(InputIsValid, ValidExactlyWhenTheEntryMakesATime) {
    auto view = makeView();
    view->textDidChange(GetParam().field, GetParam().typed);
    EXPECT_EQ(view->inputIsValid(), GetParam().valid);
    EXPECT_EQ(view->date().has_value(), GetParam().valid);
}

INSTANTIATE_TEST_SUITE_P(Cases, InputIsValid,
                         testing::Values(ValidCase{"Unchanged", F::Duration, "5", true},
                                         ValidCase{"HoursTooLarge", F::Hours, "99", true},
                                         ValidCase{"HoursEmptied", F::Hours, "", true},
                                         ValidCase{"MinutesTooLarge", F::Minutes, "60", true},
                                         ValidCase{"MinutesNegative", F::Minutes, "-1", true},
                                         ValidCase{"MinutesEmptied", F::Minutes, "", false},
                                         ValidCase{"MinutesNotANumber", F::Minutes, "ab", false}),
                         caseName<ValidCase>);
#endif

TEST_F(TimeViewTest, StepperClicksStayInRangeAndTellTheTarget) {
    auto view = makeView();
    view->stepperClicked(-1);
    EXPECT_EQ(view->durationText(), "0");
    view->stepperClicked(+1);
    view->stepperClicked(+1);
    EXPECT_EQ(view->durationText(), "2");
    EXPECT_EQ(view->duration(), 120.0);
    EXPECT_EQ(told, 3);
    view->setDuration(kMax * 60.0);
    view->stepperClicked(+1);
    EXPECT_EQ(view->durationText(), std::to_string(kMax));
}

TEST_F(TimeViewTest, NoTargetNoMessage) {
    auto view = makeView();
    view->setTarget(nullptr);
    view->textDidChange(F::Duration, "5");
    view->stepperClicked(+1);
    EXPECT_EQ(told, 0);
    EXPECT_EQ(view->duration(), 360.0);
}

TEST_F(TimeViewTest, SwitchingKeepsBothEntries) {
    auto view = makeView();
    view->textDidChange(F::Duration, "15");
    view->showTimeView();
    EXPECT_TRUE(view->isShowingTimeView());
    view->showDurationView();
    EXPECT_FALSE(view->isShowingTimeView());
    EXPECT_EQ(view->durationText(), "15");
    EXPECT_EQ(view->hoursText(), "09");
}

} // namespace
