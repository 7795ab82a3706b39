// The panel a helper-application bridge shows while the helper is not ready: every bridge gets
// the application's windowed one, the other windows go on drawing while it runs, and the user
// can answer it.
#include "AppFixture.h"

#include "Application/Dialogs/SRWaitingPanel.h"
#include "Foundation/RunLoop.h"
#include "Application/MainWindow/SRMainController.h"
#include "Application/Views/SRMainWindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>

namespace {

class WaitingPanelTest : public AppFixture {
protected:
    void SetUp() override {
        start();
        app->awakeFromNib();
        app->finishLaunching();
    }
    Foundation::Date inSeconds(double seconds) const {
        return Foundation::RunLoop::main().now().addingTimeInterval(seconds);
    }
};

TEST_F(WaitingPanelTest, TheControllerWindowGoesOnDrawingWhileTheCalendarIsWaitedFor) {
    QWidget* controller = app->mainWindowController()->window().widget();
    ASSERT_NE(controller, nullptr);
    PaintCounter counter;
    controller->installEventFilter(&counter);
    // What a meter or the status display does: ask for a redraw on a timer.
    auto repaint = Foundation::RunLoop::main().scheduleTimer(
        0.05, true, Foundation::kCommonModes, [&](Foundation::Timer&) { controller->update(); });

    SRiCalCommands calendar;
    auto* panel = dynamic_cast<SRWaitingPanel*>(calendar.waitingPanel().get());
    ASSERT_NE(panel, nullptr) << "the calendar bridge waits without a window";
    bool shown = false;
    whenModal([&](QWidget* modal) {
        shown = panel->window() != nullptr && modal == panel->window()->widget();
    });
    const int before = counter.paints;
    calendar.waitingPanel()->runModal("Waiting for iCal", "This should take just a moment",
                                      "ical_64x64", inSeconds(1.0));
    repaint->invalidate();
    controller->removeEventFilter(&counter);
    EXPECT_TRUE(shown) << "the waiting panel was not shown";
    EXPECT_GE(counter.paints - before, 3) << "the controller window did not redraw while waiting";
    EXPECT_EQ(panel->lastEnd(), SRWaitingPanel::End::TimedOut);
}

struct AnswerCase {
    const char* name;
    bool escape;
    bool waitGoesOn;
    SRWaitingPanel::End end;
};
void PrintTo(const AnswerCase& c, std::ostream* os) {
    *os << c.name;
}

class WaitingPanelAnswer : public WaitingPanelTest,
                           public testing::WithParamInterface<AnswerCase> {};

TEST_P(WaitingPanelAnswer, TheUserAnswersTheMusicLibrarysPanel) {
    SRiTunesCommands library;
    auto* panel = dynamic_cast<SRWaitingPanel*>(library.waitingPanel().get());
    ASSERT_NE(panel, nullptr) << "the music-library bridge waits without a window";
    const bool escape = GetParam().escape;
    whenModal([&](QWidget* modal) {
        if (escape) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(modal, &press);
        } else {
            for (auto* button : modal->findChildren<QAbstractButton*>()) {
                if (button->text() == "OK") {
                    button->click();
                }
            }
        }
    });
    const bool goesOn = library.waitingPanel()->runModal(
        "iTunes Needs Your Attention", "This should take just a moment", inSeconds(30.0));
    EXPECT_EQ(goesOn, GetParam().waitGoesOn);
    EXPECT_EQ(panel->lastEnd(), GetParam().end);
    EXPECT_EQ(panel->window(), nullptr) << "the panel stayed after its run";
}

INSTANTIATE_TEST_SUITE_P(
    Answers, WaitingPanelAnswer,
    testing::Values(AnswerCase{"OkAsksAgain", false, true, SRWaitingPanel::End::Okay},
                    AnswerCase{"EscapeEndsTheWait", true, false, SRWaitingPanel::End::Cancelled}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
