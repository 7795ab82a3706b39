// The time-entry view on screen (offscreen): typing, clicking the stepper and AM/PM, and the
// sub-view shown, as the user sees them in its fields.

#include "Sessions/TimeView/SRTimeViewWidget.h"

#include "Foundation/Calendar.h"
#include "tests/platform/Automator/QtTestApplication.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <cstdlib>
#include <gtest/gtest.h>

namespace {

constexpr bool kActionBuild = SONAREL_TIMEVIEW_ACTION_BUILD;

class TimeViewWidget : public testing::Test {
protected:
    void SetUp() override {
        qtTestApplication();
        model.setDuration(0);
        model.setTarget(this);
        model.setAction([this](SRTimeView&) { ++told; });
        widget = std::make_unique<SRTimeViewWidget>(model);
        widget->show();
    }
    void type(QLineEdit* field, const char* text) {
        field->selectAll();
        QTest::keyClicks(field, text);
    }
    SRTimeView model;
    std::unique_ptr<SRTimeViewWidget> widget;
    int told = 0;
};

TEST_F(TimeViewWidget, ShowsDurationEntryFirstThenTimeEntry) {
    EXPECT_TRUE(widget->durationField()->isVisible());
    EXPECT_FALSE(widget->hoursField()->isVisible());
    model.showTimeView();
    EXPECT_TRUE(widget->hoursField()->isVisible());
    EXPECT_FALSE(widget->durationField()->isVisible());
}

TEST_F(TimeViewWidget, TypedHourShowsAsTheBuildCorrectsIt) {
    model.showTimeView();
    type(widget->hoursField(), "13");
    EXPECT_EQ(widget->hoursField()->text(), kActionBuild ? "13" : "12");
    EXPECT_EQ(told, kActionBuild ? 0 : 2);
}

TEST_F(TimeViewWidget, FieldsTakeDigitsOnly) {
    type(widget->durationField(), "4x5");
    EXPECT_EQ(widget->durationField()->text(), "45");
    EXPECT_EQ(model.duration(), 45 * 60.0);
}

TEST_F(TimeViewWidget, StepperClickShowsInTheField) {
    QTest::mouseClick(widget->stepUpButton(), Qt::LeftButton);
    QTest::mouseClick(widget->stepUpButton(), Qt::LeftButton);
    QTest::mouseClick(widget->stepDownButton(), Qt::LeftButton);
    EXPECT_EQ(widget->durationField()->text(), "1");
    EXPECT_EQ(model.duration(), 60.0);
    EXPECT_EQ(told, 3);
}

// The dialog gives the view more height than it needs: the arrows still sit together beside
// the field, not at its top and bottom edges.
TEST_F(TimeViewWidget, TheStepperArrowsStayTogetherInATallRow) {
    widget->resize(widget->sizeHint().width(), 90);
    QApplication::processEvents();
    const QRect up = widget->stepUpButton()->geometry();
    const QRect down = widget->stepDownButton()->geometry();
    EXPECT_EQ(up.bottom() + 1, down.top());
    const QRect field = widget->durationField()->geometry();
    EXPECT_LE(std::abs(field.center().y() - (up.top() + down.bottom()) / 2), 2)
        << "the arrows beside the field's middle";
}

TEST_F(TimeViewWidget, ModelChangesShowAtOnce) {
    model.setDuration(600);
    EXPECT_EQ(widget->durationField()->text(), "10");
    model.setDate(*Foundation::Calendar::dateFromLocalComponents({2026, 3, 10, 18, 45}));
    EXPECT_EQ(widget->hoursField()->text(), "06");
    EXPECT_EQ(widget->minutesField()->text(), "45");
    EXPECT_TRUE(widget->amPmGroup()->button(1)->isChecked());
}

TEST_F(TimeViewWidget, AmPmClickSelectsTheCell) {
    model.showTimeView();
    model.setDate(*Foundation::Calendar::dateFromLocalComponents({2026, 3, 10, 18, 45}));
    QTest::mouseClick(widget->amPmGroup()->button(0), Qt::LeftButton);
    EXPECT_EQ(model.amPmTag(), 0);
    ASSERT_TRUE(model.date());
    EXPECT_EQ(Foundation::Calendar::localComponents(*model.date()).hour, 6);
}

} // namespace
