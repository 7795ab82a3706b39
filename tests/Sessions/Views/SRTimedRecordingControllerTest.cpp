#include "Sessions/Views/SRTimedRecordingController.h"

#include "Foundation/Calendar.h"
#include "Foundation/Clock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

using Foundation::Date;

namespace {

class RecordingHost : public SRTimedRecordingHost {
public:
    int runModal(SRTimedRecordingController&) override {
        ++runs;
        return answer;
    }
    void stopModal(int code) override { stops.push_back(code); }
    int answer = SRTimedRecordingController::kCancel;
    int runs = 0;
    std::vector<int> stops;
};

void enterTime(SRTimeView& view, const char* hours, const char* minutes, int amPm) {
    view.showTimeView();
    view.textDidChange(SRTimeView::Field::Hours, hours);
    view.textDidChange(SRTimeView::Field::Minutes, minutes);
    view.selectAMPM(amPm);
}
void enterDelay(SRTimeView& view, const char* minutes) {
    view.showDurationView();
    view.textDidChange(SRTimeView::Field::Duration, minutes);
}
// A fixed local noon on a virtual clock, in a time zone without daylight saving.
class TimedRecordingTest : public testing::Test {
protected:
    void SetUp() override {
        savedTZ_ = std::getenv("TZ") ? std::getenv("TZ") : "";
        setenv("TZ", "UTC", 1);
        tzset();
        // 2026-03-10 12:00:00 UTC.
        clock_ = std::make_shared<Foundation::VirtualClock>(
            Date::fromUnixTime(1773144000.0).timeIntervalSinceReferenceDate());
        previous_ = Foundation::setProcessClock(clock_);
        dialog.awakeFromNib();
        dialog.prepare();
    }
    void TearDown() override {
        Foundation::setProcessClock(previous_);
        if (savedTZ_.empty())
            unsetenv("TZ");
        else
            setenv("TZ", savedTZ_.c_str(), 1);
        tzset();
    }

    double length() const { return dialog.endDate().timeIntervalSince(dialog.startDate()); }
    Date now() const { return Date::now(); }

    RecordingHost host;
    SRTimedRecordingController dialog{&host};
    std::shared_ptr<Foundation::VirtualClock> clock_;

private:
    std::shared_ptr<Foundation::Clock> previous_;
    std::string savedTZ_;
};

TEST_F(TimedRecordingTest, PreparedEntriesStartNowAndEndAfterFiveMinutes) {
    EXPECT_EQ(dialog.startTimeView().duration(), 0.0);
    EXPECT_EQ(dialog.endTimeView().duration(), 300.0);
    EXPECT_EQ(dialog.endTimeView().stepperMinimum(), 1);
    EXPECT_EQ(dialog.startTimeView().hoursText(), "12");
    EXPECT_EQ(dialog.endTimeView().minutesText(), "10");
    EXPECT_EQ(dialog.startDate(), now());
    EXPECT_EQ(length(), 300.0);
    EXPECT_TRUE(dialog.okayEnabled());
}

struct DatesCase {
    const char* name;
    std::function<void(SRTimeView& start, SRTimeView& end)> enter;
    double length; // end minus start, seconds
    bool accepted; // OK closes the dialog
};

class TimedRecordingDatesTest : public TimedRecordingTest,
                                public testing::WithParamInterface<DatesCase> {};

TEST_P(TimedRecordingDatesTest, EndFollowsTheStart) {
    GetParam().enter(dialog.startTimeView(), dialog.endTimeView());
    EXPECT_EQ(length(), GetParam().length);
    EXPECT_EQ(dialog.okay(), GetParam().accepted);
    EXPECT_EQ(host.stops, GetParam().accepted ? std::vector<int>{1} : std::vector<int>{});
}

INSTANTIATE_TEST_SUITE_P(Entries, TimedRecordingDatesTest,
                         testing::Values(DatesCase{"EndBeforeStartIsNextDay",
                                                   [](SRTimeView& s, SRTimeView& e) {
                                                       enterTime(s, "10", "00", 0);
                                                       enterTime(e, "9", "00", 0);
                                                   },
                                                   23 * 3600.0, true},
                                         DatesCase{"SameTimeIsOneDay",
                                                   [](SRTimeView& s, SRTimeView& e) {
                                                       enterTime(s, "3", "15", 1);
                                                       enterTime(e, "3", "15", 1);
                                                   },
                                                   86400.0, true},
                                         DatesCase{"OneMinuteDelayWithTimeStart",
                                                   [](SRTimeView& s, SRTimeView& e) {
                                                       enterTime(s, "11", "30", 1);
                                                       enterDelay(e, "1");
                                                   },
                                                   60.0, true},
                                         DatesCase{"OneMinuteDelayWithDelayedStart",
                                                   [](SRTimeView& s, SRTimeView& e) {
                                                       enterDelay(s, "45");
                                                       enterDelay(e, "1");
                                                   },
                                                   60.0, true},
                                         DatesCase{"DelayBelowTheStepperIsRaised",
                                                   [](SRTimeView& s, SRTimeView& e) {
                                                       enterDelay(s, "0");
                                                       enterDelay(e, "0");
                                                   },
                                                   60.0, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TimedRecordingTest, EndTwentySecondsAfterTheStartIsRefused) {
    clock_->set(clock_->now() + 40.0); // 12:00:40
    enterDelay(dialog.startTimeView(), "0");
    enterTime(dialog.endTimeView(), "12", "01", 1);
    EXPECT_EQ(length(), 20.0);
    EXPECT_FALSE(dialog.okay());
    EXPECT_TRUE(host.stops.empty());
}

TEST_F(TimedRecordingTest, DelayedStartIsMeasuredFromWhenTheDateIsAsked) {
    enterDelay(dialog.startTimeView(), "5");
    EXPECT_EQ(dialog.startDate(), now().addingTimeInterval(300.0));
}

TEST_F(TimedRecordingTest, EntryThatMakesNoTimeDisablesOK) {
    enterTime(dialog.startTimeView(), "1x", "00", 0);
    EXPECT_FALSE(dialog.okayEnabled());
    enterTime(dialog.startTimeView(), "1", "00", 0);
    EXPECT_TRUE(dialog.okayEnabled());
    enterTime(dialog.endTimeView(), "1", "5a", 0);
    EXPECT_FALSE(dialog.okayEnabled());
}

TEST_F(TimedRecordingTest, PopUpTagsChooseTheMode) {
    dialog.changeStartType(SRTimedRecordingController::kTimeOfDayTag);
    EXPECT_TRUE(dialog.startTimeView().isShowingTimeView());
    dialog.changeStartType(7);
    EXPECT_TRUE(dialog.startTimeView().isShowingTimeView());
    dialog.changeStartType(SRTimedRecordingController::kDelayTag);
    EXPECT_FALSE(dialog.startTimeView().isShowingTimeView());
    dialog.changeEndType(SRTimedRecordingController::kTimeOfDayTag);
    EXPECT_TRUE(dialog.endTimeView().isShowingTimeView());
    // The mode survives the next run's preparation.
    dialog.prepare();
    EXPECT_TRUE(dialog.endTimeView().isShowingTimeView());
    EXPECT_FALSE(dialog.startTimeView().isShowingTimeView());
}

TEST_F(TimedRecordingTest, RunModalPreparesAndAnswersTheHostsCode) {
    enterDelay(dialog.endTimeView(), "90");
    host.answer = SRTimedRecordingController::kOK;
    EXPECT_EQ(dialog.runModal(), 1);
    EXPECT_EQ(host.runs, 1);
    EXPECT_EQ(dialog.endTimeView().duration(), 300.0);
}

TEST_F(TimedRecordingTest, CancelEndsTheRunWithZero) {
    dialog.cancel();
    EXPECT_EQ(host.stops, std::vector<int>{0});
}

} // namespace
