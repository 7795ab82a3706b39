#include "Sessions/Views/KVBackgroundImageView.h"
#include "Sessions/Views/SRRadioViewWidget.h"
#include "Sessions/Views/SRSavePackageAccessoryWidget.h"
#include "Sessions/Views/SRTimedRecordingWindow.h"

#include "AppKit/Window.h"
#include "tests/platform/AppKit/AppKitTestSupport.h"
#include "Sessions/TimeView/SRTimeViewWidget.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QtTest/QTest>
#include <gtest/gtest.h>

namespace {

class SessionViewsWidgetTest : public AppFixtureBase, public testing::Test {};

TEST_F(SessionViewsWidgetTest, RadioWidgetShowsTheStationAndReportsMoves) {
    SRRadioViewController radio;
    SRRadioViewWidget widget(radio);
    radio.setStation(98.1f, 1);
    EXPECT_EQ(widget.stationField()->text(), "98.1");
    EXPECT_EQ(widget.lowFrequencyField()->text(), "87.5");
    EXPECT_EQ(widget.highFrequencyField()->text(), "108.0");
    EXPECT_EQ(widget.stationSlider()->maximum(), 206);
    EXPECT_EQ(widget.stationSlider()->value(), 106);
    EXPECT_TRUE(widget.bandButtons()->button(1)->isChecked());

    int told = 0;
    radio.setTarget(&told);
    radio.setAction([&](SRRadioViewController&) { ++told; });
    widget.stationSlider()->setValue(206);
    EXPECT_NEAR(radio.station(), 108.1f, 1e-3);
    EXPECT_EQ(widget.stationField()->text(), "108.1");
    widget.bandButtons()->button(2)->click();
    EXPECT_EQ(radio.band(), 2u);
    EXPECT_EQ(widget.highFrequencyField()->text(), "1710");
    EXPECT_EQ(widget.stationSlider()->maximum(), 118);
    EXPECT_EQ(widget.stationSlider()->value(), 0);
    EXPECT_EQ(told, 2);
}

TEST_F(SessionViewsWidgetTest, TimedRecordingWindowFollowsItsController) {
    SRTimedRecordingController dialog;
    SRTimedRecordingWindow window(dialog);
    dialog.prepare();
    EXPECT_EQ(dialog.endTimeView().stepperMinimum(), 1);
    EXPECT_TRUE(window.okayButton()->isEnabled());
    // The stopwatch picture lies under the controls, drawn by the background view.
    auto* content = dynamic_cast<KVBackgroundImageView*>(window.window().contentView());
    ASSERT_NE(content, nullptr);
    ASSERT_NE(content->image(), nullptr);
    EXPECT_EQ(content->image()->name(), "stopwatch_bg");
    EXPECT_TRUE(content->image()->hasPixels());

    // Choosing "Time of day" for the start shows its time page.
    window.startTypePopUp()->setCurrentIndex(
        window.startTypePopUp()->findData(SRTimedRecordingController::kTimeOfDayTag));
    emit window.startTypePopUp()->activated(window.startTypePopUp()->currentIndex());
    EXPECT_TRUE(dialog.startTimeView().isShowingTimeView());
    EXPECT_EQ(window.startTimeWidget()->shownPage(),
              window.startTimeWidget()->hoursField()->parentWidget());

    // An entry that makes no time disables OK; typing a good hour enables it again.
    dialog.startTimeView().textDidChange(SRTimeView::Field::Hours, "1x");
    EXPECT_FALSE(window.okayButton()->isEnabled());
    QLineEdit* hours = window.startTimeWidget()->hoursField();
    hours->clear();
    QTest::keyClicks(hours, "11");
    EXPECT_TRUE(window.okayButton()->isEnabled());

    window.window().orderFront();
    window.cancelButton()->click();
    EXPECT_FALSE(window.window().isVisible());
}

struct ModalCase {
    const char* name;
    std::function<void(SRTimedRecordingWindow&)> inModal;
    int code;
};

class TimedRecordingModalTest : public SessionViewsWidgetTest,
                                public testing::WithParamInterface<ModalCase> {};

TEST_P(TimedRecordingModalTest, ButtonsEndTheModalRun) {
    SRTimedRecordingController dialog;
    SRTimedRecordingWindow window(dialog);
    whenModal([&](QWidget*) { GetParam().inModal(window); });
    EXPECT_EQ(dialog.runModal(), GetParam().code);
    EXPECT_FALSE(window.window().isVisible());
    EXPECT_EQ(app->modalDepth(), 0);
}

// Counts the showings and hidings of a widget.
class ShowHideCounter : public QObject {
public:
    explicit ShowHideCounter(QWidget* widget) { widget->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override {
        shows += event->type() == QEvent::Show;
        hides += event->type() == QEvent::Hide;
        return false;
    }
    int shows = 0;
    int hides = 0;
};

// Shown, hidden and shown again in one go, a window can stay unmapped under a window manager
// that loses the race, while its modal run waits: the dialog is shown once for its run.
TEST_F(SessionViewsWidgetTest, TimedRecordingDialogIsShownOnceForItsRun) {
    SRTimedRecordingController dialog;
    SRTimedRecordingWindow window(dialog);
    ShowHideCounter counter(window.window().widget());
    int shows = -1;
    int hides = -1;
    whenModal([&](QWidget*) {
        shows = counter.shows;
        hides = counter.hides;
        window.cancelButton()->click();
    });
    EXPECT_EQ(dialog.runModal(), SRTimedRecordingController::kCancel);
    EXPECT_EQ(shows, 1);
    EXPECT_EQ(hides, 0) << "the dialog was hidden before its run";
}

INSTANTIATE_TEST_SUITE_P(
    Buttons, TimedRecordingModalTest,
    testing::Values(ModalCase{"OK", [](auto& w) { w.okayButton()->click(); }, 1},
                    ModalCase{"Cancel", [](auto& w) { w.cancelButton()->click(); }, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SessionViewsWidgetTest, BackgroundViewPinsTheImageToItsTopLeftCorner) {
    QImage pixels(4, 30, QImage::Format_RGBA8888);
    pixels.fill(Qt::blue);
    for (int x = 0; x < 4; ++x) {
        pixels.setPixelColor(x, 0, Qt::red);    // the image's top row
        pixels.setPixelColor(x, 29, Qt::green); // its bottom row, below the view
    }
    KVBackgroundImageView view(AppKit::Rect(0, 0, 10, 20), AppKit::Image::fromPixels(pixels));
    QImage shot = view.grab().toImage();
    EXPECT_EQ(shot.pixelColor(1, 0), QColor(Qt::red));
    EXPECT_EQ(shot.pixelColor(1, 19), QColor(Qt::blue));
    EXPECT_NE(shot.pixelColor(6, 5), QColor(Qt::blue)) << "the view drew beside its image";
}

TEST_F(SessionViewsWidgetTest, AccessoryWidgetShowsAndReportsTheCheckboxes) {
    SRSavePackageAccessory accessory;
    SRSavePackageAccessoryWidget widget(accessory);
    accessory.setPreprocCheckboxEnabled(false);
    EXPECT_FALSE(widget.preprocessorCheckbox()->isEnabled());
    EXPECT_TRUE(widget.postprocessorCheckbox()->isEnabled());
    widget.postprocessorCheckbox()->click();
    EXPECT_TRUE(accessory.includePostprocessor());
    accessory.reset();
    EXPECT_FALSE(widget.postprocessorCheckbox()->isChecked());
    EXPECT_FALSE(accessory.includePreprocessor());
}

} // namespace
