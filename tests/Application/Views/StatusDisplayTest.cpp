#include "ViewsFixture.h"

#include "Application/Views/SRStatusController.h"
#include "Application/Views/SRStatusIndicator.h"

#include <QImage>
#include <cmath>

using namespace AppKit;

namespace {

// A host that records what the cycle asked of it, on a clock of the test's own.
class FakeHost : public SRStatusCycleHost {
public:
    void startTimer() override {
        running = true;
        ++starts;
    }
    void stopTimer() override { running = false; }
    void redraw() override { ++redraws; }
    double now() const override { return time; }
    double time = 0;
    bool running = false;
    int starts = 0;
    int redraws = 0;
};

// Six points per character, twelve high: the widths of the tests do not depend on fonts.
Size measure(const SRMessageSpecs& m) {
    return Size{6.0f * m.message().size(), 12.0f};
}

const SRScrollSpecs kHor{0.5f, 0.5f, 10.0f};
const SRScrollSpecs kVert{3.0f, 3.0f, 10.0f};
const SRScrollSpecs kFade{0.5f, 0.5f, 0.2f};

std::shared_ptr<SRMessageGroup> group(std::initializer_list<const char*> texts) {
    auto attributes = std::make_shared<const SRTextAttributes>(
        SRTextAttributes{Font::system(10), Color{0, 0, 0, 0.3f}});
    auto g = std::make_shared<SRMessageGroup>();
    for (const char* t : texts) {
        g->push_back(
            SRMessageSpecs::messageSpecsWithString(t, attributes, kHor, kVert, kFade, kFade));
    }
    return g;
}

float alphaOf(const SRMessageSpecs& m) {
    return m.attributes()->color ? m.attributes()->color->alpha : -1.0f;
}

class StatusCycleTest : public ViewsFixture {
protected:
    // Steps the cycle as its timer would, every 0.07 s, for the given time.
    void step(double seconds) {
        for (double t = 0; t < seconds - 1e-9; t += SRStatusCycle::kStepInterval) {
            host.time += SRStatusCycle::kStepInterval;
            cycle.animate();
        }
    }
    FakeHost host;
    SRStatusCycle cycle{host, Size{100, 16}, measure};
};

TEST_F(StatusCycleTest, MessagesAreIndependentCopiesThatResetToTheirCreationAttributes) {
    auto g = group({"one", "two"});
    SRMessageSpecs& first = *(*g)[0];
    std::string text = first.message();
    text += " changed";
    EXPECT_EQ(first.message(), "one");
    SRSetMessageAlpha(first, 0.9f);
    EXPECT_FLOAT_EQ(alphaOf(*(*g)[1]), 0.3f) << "two messages of one dictionary faded together";
    first.reset();
    EXPECT_FLOAT_EQ(alphaOf(first), 0.3f);
    first.setAttributes(std::make_shared<SRTextAttributes>());
    first.reset();
    EXPECT_FLOAT_EQ(alphaOf(first), 0.3f);
    SRMessageSpecs empty(nullptr, nullptr, kHor, kVert, kFade, kFade);
    EXPECT_EQ(empty.message(), "");
    EXPECT_EQ(empty.size().width, 0.0f);
    EXPECT_GT(empty.size().height, 0.0f);
    first.setMessage("longer text");
    EXPECT_GT(first.size().width,
              SRMessageSpecs(nullptr, nullptr, kHor, kVert, kFade, kFade).size().width);
}

TEST_F(StatusCycleTest, AMeasuredWidthFollowsTheTextAndTheFont) {
    auto g = group({"00:00:01"});
    SRMessageSpecs& line = *(*g)[0];
    const float small = line.size().width;
    EXPECT_EQ(line.size().width, small);
    line.setMessage("00:00:01 and more");
    const float longer = line.size().width;
    EXPECT_GT(longer, small) << "a new text kept the width of the one before";
    auto larger = std::make_shared<SRTextAttributes>(*line.attributes());
    larger->font = Font::system(20);
    line.setAttributes(larger);
    EXPECT_GT(line.size().width, longer) << "a larger font kept the width of the smaller one";
    line.setMessage("00:00:01");
    EXPECT_GT(line.size().width, small);
}

TEST_F(StatusCycleTest, AMessageRestsFadesUpScrollsUpAndGivesWayToTheNext) {
    cycle.setAnimationEnabled(true);
    cycle.setGroup(group({"first", "second"}));
    cycle.setAnimate(true, 0, SRStatusCycle::kDirectionUp, SRStatusCycle::kFadeUp);
    EXPECT_TRUE(host.running);
    EXPECT_EQ(cycle.mode(), SRStatusCycle::kModeCycling);
    EXPECT_FLOAT_EQ(cycle.lineOnePos().x, 50 - 15);
    EXPECT_FLOAT_EQ(cycle.lineOnePos().y, -1);
    EXPECT_FLOAT_EQ(cycle.lineTwoPos().y, -18) << "line two waits just below the view";
    // The first step moves it once; then it rests for its vertical end pause.
    step(SRStatusCycle::kStepInterval);
    float resting = cycle.lineOnePos().y;
    step(1.0);
    EXPECT_FLOAT_EQ(cycle.lineOnePos().y, resting) << "the message moved during its rest";
    EXPECT_FLOAT_EQ(alphaOf(*cycle.current()), 1.0f) << "the message did not fade up";
    step(2.5);
    EXPECT_GT(cycle.lineOnePos().y, -1) << "the message stayed after its 3 s rest";
    step(2.0);
    EXPECT_EQ(cycle.currentIndex(), 1u) << "the next message did not become current";
    step(3.5);
    step(2.5);
    EXPECT_EQ(cycle.currentIndex(), 0u) << "the last message was not followed by the first";
}

TEST_F(StatusCycleTest, AWideMessageStartsLeftAlignedScrollsLeftThenUp) {
    cycle.setAnimationEnabled(true);
    cycle.setGroup(group({"a message far wider than the view", "b"}));
    cycle.setAnimate(true, 0, SRStatusCycle::kDirectionUp, SRStatusCycle::kFadeUp);
    EXPECT_FLOAT_EQ(cycle.lineOnePos().x, 3);
    step(SRStatusCycle::kStepInterval);
    float resting = cycle.lineOnePos().y;
    EXPECT_EQ(cycle.direction(), SRStatusCycle::kDirectionLeft);
    for (int i = 0; i < 1000 && cycle.direction() == SRStatusCycle::kDirectionLeft; ++i) {
        step(SRStatusCycle::kStepInterval);
    }
    float width = measure(*cycle.current()).width;
    EXPECT_LT(cycle.lineOnePos().x + width, 100);
    EXPECT_GT(cycle.lineOnePos().x + width, 98) << "it scrolled further than needed";
    EXPECT_FLOAT_EQ(cycle.lineOnePos().y, resting) << "it scrolled up while scrolling sideways";
    step(0.4);
    EXPECT_FLOAT_EQ(cycle.lineOnePos().y, resting) << "it did not rest after scrolling sideways";
    step(0.5);
    EXPECT_GT(cycle.lineOnePos().y, resting);
}

TEST_F(StatusCycleTest, AOneMessageGroupRisesIntoViewAsItLeaves) {
    cycle.setAnimationEnabled(true);
    cycle.setGroup(group({"solo"}));
    cycle.setAnimate(true, 0, SRStatusCycle::kDirectionUp, SRStatusCycle::kFadeUp);
    EXPECT_EQ(cycle.current(), cycle.following());
    step(5.0);
    EXPECT_GT(cycle.lineTwoPos().y, -18);
    step(2.0);
    EXPECT_EQ(cycle.currentIndex(), 0u);
    EXPECT_LE(cycle.lineOnePos().y, 0);
}

TEST_F(StatusCycleTest, WithAnimationOffUpdateShowsTheFirstMessageStaticAndOpaque) {
    cycle.setGroup(group({"first", "second"}));
    cycle.update();
    EXPECT_FALSE(host.running);
    EXPECT_EQ(cycle.mode(), SRStatusCycle::kModeStatic);
    EXPECT_FLOAT_EQ(alphaOf(*cycle.current()), 1.0f);
    auto lines = cycle.linesToDraw(100);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_FLOAT_EQ(alphaOf(*lines[1].message), 1.0f) << "a text was drawn translucent";
}

TEST_F(StatusCycleTest, UpdateAndCycleRespectProgressAndJustifiedModes) {
    cycle.setGroup(group({"a", "b", "c"}));
    cycle.setShowProgressBar(true);
    cycle.update();
    cycle.cycleMessage();
    EXPECT_EQ(cycle.mode(), SRStatusCycle::kModeProgressBar);
    EXPECT_EQ(cycle.currentIndex(), 0u);
    EXPECT_TRUE(cycle.linesToDraw(100).empty());

    cycle.showJustifiedWithGroup(group({"00:00:01", "12k"}));
    cycle.update();
    EXPECT_EQ(cycle.mode(), SRStatusCycle::kModeJustified);
    auto lines = cycle.linesToDraw(100);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_FLOAT_EQ(lines[0].position.x, 15);
    EXPECT_FLOAT_EQ(lines[1].position.x, 100 - 18 - 15);
    cycle.cycleMessage();
    EXPECT_EQ(cycle.mode(), SRStatusCycle::kModeStatic) << "cycling left justified mode alone";
    EXPECT_EQ(cycle.currentIndex(), 1u);
}

TEST_F(StatusCycleTest, PausesOnlyGrowAndAnUnchangedSettingRestartsNothing) {
    cycle.pauseAnimation(2.0f);
    cycle.pauseAnimation(0.5f);
    EXPECT_FLOAT_EQ(cycle.movementPauseLeft(), 2.0f);
    EXPECT_FLOAT_EQ(cycle.fadePauseLeft(), 2.0f);
    cycle.setAnimationEnabled(true);
    int starts = host.starts;
    cycle.setAnimationEnabled(true);
    EXPECT_EQ(host.starts, starts);
    cycle.setAnimationEnabled(false);
    EXPECT_FALSE(host.running);
}

TEST_F(StatusCycleTest, AFadeDownDarkensAndAMessageWithoutColourStillRedraws) {
    auto g = group({"x"});
    (*g)[0]->attributes()->color.reset();
    cycle.setGroup(g);
    EXPECT_TRUE(cycle.animateFade(0.1));
    auto h = group({"y"});
    cycle.setGroup(h);
    SRSetMessageAlpha(*(*h)[0], 1.0f);
    cycle.setAnimate(false, 0, SRStatusCycle::kDirectionUp, SRStatusCycle::kFadeDown);
    SRSetMessageAlpha(*(*h)[0], 1.0f);
    EXPECT_TRUE(cycle.animateFade(0.1));
    EXPECT_NEAR(alphaOf(*(*h)[0]), 0.99f - 0.01f * 0.2f, 1e-6);
}

TEST_F(StatusCycleTest, ARestingMessageWhoseFadeIsDoneAsksForARestAndWakesWhereItWouldBe) {
    // A host that honours rests: while one runs, time passes without steps.
    struct RestingHost : FakeHost {
        void rest(double seconds) override { rests.push_back(seconds); }
        std::vector<double> rests;
    } resting;
    SRStatusCycle quiet(resting, Size{100, 16}, measure);
    quiet.setAnimationEnabled(true);
    quiet.setGroup(group({"one", "two"}));
    quiet.setAnimate(true, 0, SRStatusCycle::kDirectionUp, SRStatusCycle::kFadeUp);
    cycle.setAnimationEnabled(true);
    cycle.setGroup(group({"one", "two"}));
    cycle.setAnimate(true, 0, SRStatusCycle::kDirectionUp, SRStatusCycle::kFadeUp);
    // Fading up (seven steps from 0.3) the message is not quiet; then it rests on the baseline.
    int steps = 0;
    while (resting.rests.empty() && steps < 40) {
        resting.time += SRStatusCycle::kStepInterval;
        quiet.animate();
        ++steps;
    }
    ASSERT_FALSE(resting.rests.empty()) << "a still message kept its timer stepping";
    EXPECT_EQ(alphaOf(*quiet.current()), 1.0f);
    EXPECT_NEAR(resting.rests.back(), kVert.mEndPause - steps * SRStatusCycle::kStepInterval, 0.08);
    // After the rest and a second of steps it is where a cycle stepped all along is.
    resting.time += resting.rests.back();
    quiet.wake();
    step(steps * SRStatusCycle::kStepInterval + resting.rests.back() + 1.0);
    for (int i = 0; i < int(1.0 / SRStatusCycle::kStepInterval + 0.5); ++i) {
        resting.time += SRStatusCycle::kStepInterval;
        quiet.animate();
    }
    EXPECT_EQ(quiet.currentIndex(), cycle.currentIndex());
    EXPECT_NEAR(quiet.lineOnePos().y, cycle.lineOnePos().y, 1.5);
    EXPECT_GT(quiet.lineOnePos().y, 5.0f) << "the message did not move on after its rest";
    // A still display (justified) rests until it is changed, and a change ends the rest.
    resting.rests.clear();
    quiet.showJustifiedWithGroup(group({"00:00:01", "12k"}));
    quiet.animate();
    ASSERT_FALSE(resting.rests.empty());
    EXPECT_TRUE(std::isinf(resting.rests.back()));
    quiet.recenter();
    EXPECT_EQ(resting.rests.back(), 0.0);
}

class IndicatorViewTest : public ViewsFixture {};

TEST_F(IndicatorViewTest, TheProgressBarFillsItsFrameByTheProgress) {
    SRStatusIndicator view(Rect(0, 0, 120, 20));
    view.cycle().setShowProgressBar(true);
    auto blackAt = [&](float progress, int x) {
        view.cycle().setProgress(progress);
        QImage shot = view.grab().toImage();
        return shot.pixelColor(x, 10) == QColor(Qt::black);
    };
    EXPECT_FALSE(blackAt(0.0f, 60)) << "progress 0 filled the bar";
    EXPECT_TRUE(blackAt(0.0f, 6)) << "the frame is missing";
    EXPECT_TRUE(blackAt(1.0f, 60));
    EXPECT_TRUE(blackAt(1.0f, 110));
    EXPECT_FALSE(blackAt(0.5f, 100));
}

int darkPixels(const QImage& image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            count += image.pixelColor(x, y).lightness() < 100;
        }
    }
    return count;
}

TEST_F(IndicatorViewTest, AStaticMessageIsDrawnOnTheBaselineAndAnEmptyOneShowsNothing) {
    SRStatusIndicator view(Rect(0, 0, 120, 20));
    view.cycle().setGroup(group({"MMMM", "MMMM"}));
    view.cycle().update();
    EXPECT_GT(darkPixels(view.grab().toImage()), 10) << "the message is not to be seen";
    view.cycle().setGroup(group({"", ""}));
    view.cycle().update();
    EXPECT_EQ(darkPixels(view.grab().toImage()), 0);
}

// The rows of the image that hold dark pixels: first and last, or -1 for none.
std::pair<int, int> darkRows(const QImage& image) {
    int first = -1, last = -1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixelColor(x, y).lightness() < 100) {
                first = first < 0 ? y : first;
                last = y;
                break;
            }
        }
    }
    return {first, last};
}

// A resting line, descenders and all, fits the controller's status display with room above and
// below, about as much of each: it is not drawn on the bottom edge.
TEST_F(IndicatorViewTest, ARestingLineIsCentredInTheDisplayAndWhole) {
    SRStatusIndicator view(Rect(0, 0, 151, 24));
    for (const char* text : {"Mac Audio", "Recording gjpqy", "00:00:05 12.3 MB"}) {
        view.cycle().setGroup(group({text, text}));
        view.cycle().update();
        const auto [top, bottom] = darkRows(view.grab().toImage());
        ASSERT_GE(top, 0) << text << " is not to be seen";
        const int above = top, below = 23 - bottom;
        EXPECT_GE(above, 2) << text;
        EXPECT_GE(below, 2) << text;
        EXPECT_LE(std::abs(above - below), 4)
            << text << ": " << above << " above, " << below << " below";
    }
}

TEST_F(IndicatorViewTest, TheStepTimerRunsInModalModesAndAClickUnderAModalGoesNowhere) {
    SRStatusIndicator view(Rect(0, 0, 120, 20));
    view.cycle().setAnimationEnabled(true);
    view.cycle().setGroup(group({"hello", "world"}));
    view.cycle().setAnimate(true, 0, SRStatusCycle::kDirectionUp, SRStatusCycle::kFadeUp);
    EXPECT_TRUE(view.timerRunning());
    runFor(6.0, SRStatusCycle::kStepInterval, Foundation::RunLoopMode::ModalPanel);
    EXPECT_GT(view.cycle().lineOnePos().y, -1) << "the display stood still under a modal panel";
    // On the baseline, faded up, the next message rests with its timer held.
    for (int i = 0; i < 100 && !view.resting(); ++i) {
        runFor(0.07, SRStatusCycle::kStepInterval, Foundation::RunLoopMode::ModalPanel);
    }
    EXPECT_TRUE(view.resting()) << "the timer kept stepping a display at rest";
    EXPECT_TRUE(view.timerRunning());
    EXPECT_EQ(view.hitTest(Point{5, 5}), &view);
    Window modal(Rect(0, 0, 50, 50), kTitledWindowMask);
    bool swallowed = false;
    whenModal([&](QWidget*) {
        swallowed = view.hitTest(Point{5, 5}) == nullptr;
        app->stopModal();
    });
    app->runModalForWindow(modal);
    EXPECT_TRUE(swallowed);
}

TEST_F(IndicatorViewTest, AViewGoneDuringARestIsNotWoken) {
    auto view = std::make_unique<SRStatusIndicator>(Rect(0, 0, 120, 20));
    view->cycle().setAnimationEnabled(true);
    view->cycle().setGroup(group({"hello", "world"}));
    view->cycle().setAnimate(true, 0, SRStatusCycle::kDirectionUp, SRStatusCycle::kFadeUp);
    for (int i = 0; i < 100 && !view->resting(); ++i) {
        runFor(0.07, SRStatusCycle::kStepInterval);
    }
    ASSERT_TRUE(view->resting());
    view.reset();
    runFor(6.0, SRStatusCycle::kStepInterval);
}

// The status controller.

struct IdleCase {
    const char* name;
    std::optional<SRStatusSessionInfo> session;
    std::vector<std::string> texts;
};
void PrintTo(const IdleCase& c, std::ostream* os) {
    *os << c.name;
}

SRStatusSessionInfo session(bool mac, bool mic, std::string where = "",
                            std::optional<std::string> playlist = std::nullopt,
                            std::string format = "mp3") {
    SRStatusSessionInfo s;
    s.recFromMacAudio = mac;
    s.recFromMicAudio = mic;
    s.inputDeviceName = " \tUSB Mic \t";
    s.inputDeviceUID = "usb-mic";
    s.saveLocation = std::move(where);
    s.playlist = std::move(playlist);
    s.fileFormat = std::move(format);
    s.compressorName = "IMA 4:1";
    s.settingsString = "44.1 kHz";
    return s;
}

SRStatusSessionInfo radio(int band, float station) {
    SRStatusSessionInfo s = session(false, true);
    s.inputDeviceName = "Radio";
    s.inputDeviceUID = "radio";
    s.band = band;
    s.station = station;
    return s;
}

class IdleGroupTest : public ViewsFixture, public testing::WithParamInterface<IdleCase> {};

TEST_P(IdleGroupTest, ShowsTheDefaultSessionsSetUp) {
    FakeHost host;
    SRStatusCycle cycle(host, Size{100, 16}, measure);
    SRStatusEnvironment env;
    env.defaultSession = [&] { return GetParam().session; };
    env.isRadio = [](const std::string& uid) { return uid == "radio"; };
    env.connectedIPod = [] { return std::string("Pocket"); };
    env.localized = [](const std::string& key) { return key; };
    SRStatusController controller(cycle, env);
    auto g = controller.idleGroup();
    std::vector<std::string> texts;
    for (const auto& m : *g) {
        texts.push_back(m->message());
    }
    EXPECT_EQ(texts, GetParam().texts);
    EXPECT_EQ(g->back()->fadeUpProperties().mEndPause, 2.0f) << "settings use the settings set";
    if (g->size() > 1) {
        EXPECT_EQ(g->front()->fadeUpProperties().mEndPause, 0.5f);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sessions, IdleGroupTest,
    testing::Values(
        IdleCase{"NoSession", std::nullopt, {"", "", ""}},
        IdleCase{"NeitherSource", session(false, false), {"Hard Drive", "mp3", "44.1 kHz"}},
        IdleCase{
            "MacAudioOnly", session(true, false), {"Mac Audio", "Hard Drive", "mp3", "44.1 kHz"}},
        IdleCase{"BothSourcesTrimmedDevice",
                 session(true, true),
                 {"Mac Audio & Microphone", "USB Mic", "Hard Drive", "mp3", "44.1 kHz"}},
        IdleCase{"RadioOnFM", radio(1, 87.5f), {"Radio: 87.5 FM", "Hard Drive", "mp3", "44.1 kHz"}},
        IdleCase{"RadioOnAM", radio(2, 530), {"Radio: 530 AM", "Hard Drive", "mp3", "44.1 kHz"}},
        IdleCase{"IPodWithPlaylist",
                 session(false, false, "iPod", "Mix"),
                 {"iPod:Mix", "mp3", "44.1 kHz"}},
        IdleCase{"IPodWithoutPlaylist",
                 session(false, false, "iPod"),
                 {"iPod:Pocket", "mp3", "44.1 kHz"}},
        IdleCase{"LibraryEmptyPlaylist",
                 session(false, false, "library", ""),
                 {"iTunes", "mp3", "44.1 kHz"}},
        IdleCase{"LibraryPlaylist",
                 session(false, false, "library", "Rock"),
                 {"iTunes: Rock", "mp3", "44.1 kHz"}},
        IdleCase{"Device", session(false, false, "device"), {"mp3 player", "mp3", "44.1 kHz"}},
        IdleCase{"MovieWithCompressor",
                 session(false, false, "", std::nullopt, "mov"),
                 {"Hard Drive", "QuickTime Movie", "IMA 4:1", "44.1 kHz"}},
        IdleCase{"AiffWithCompressor",
                 session(false, false, "/Music", std::nullopt, "aiff"),
                 {"/Music", "AIFF", "IMA 4:1", "44.1 kHz"}},
        IdleCase{"Mpeg4",
                 session(false, false, "", std::nullopt, "mpeg4"),
                 {"Hard Drive", "MPEG-4 (AAC)", "44.1 kHz"}}),
    SR_CASE_NAMES);

class StatusControllerTest : public ViewsFixture {
protected:
    SRStatusController make(bool animate) {
        SRStatusEnvironment env;
        env.defaultSession = [] { return session(true, false); };
        env.animateStatus = [this] { return animateSetting; };
        env.isFirstRun = [this] { return firstRun; };
        env.localized = [](const std::string& key) { return key; };
        animateSetting = animate;
        return SRStatusController(host_cycle, env);
    }
    FakeHost host;
    SRStatusCycle host_cycle{host, Size{100, 16}, measure};
    bool animateSetting = false;
    bool firstRun = false;
};

TEST_F(StatusControllerTest, EachStateShowsItsGroupTheWayItShouldBeShown) {
    SRStatusController c = make(false);
    c.awakeFromNib();
    EXPECT_EQ(host_cycle.mode(), SRStatusCycle::kModeStatic);
    EXPECT_EQ(host_cycle.current()->message(), "Mac Audio");
    EXPECT_FLOAT_EQ(alphaOf(*host_cycle.current()), 1.0f) << "static idle text not opaque";

    c.setRecordingMessage("00:00:00", "0k");
    EXPECT_EQ(host_cycle.current()->message(), "00:00:00");
    c.setRecordingState();
    EXPECT_EQ(host_cycle.mode(), SRStatusCycle::kModeJustified);
    c.setRecordingMessage("00:00:05", "    5k");
    auto lines = host_cycle.linesToDraw(100);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].message->message(), "00:00:05");
    EXPECT_EQ(lines[1].message->message(), "    5k");

    c.setPausedState();
    EXPECT_EQ(host_cycle.current()->message(), "\xE2\x80\xA2 paused \xE2\x80\xA2");
    c.setPendingState();
    EXPECT_EQ(host_cycle.getGroup()->size(), 2u);
    EXPECT_EQ(host_cycle.current()->message(), "Session Pending");
    c.setSavingState();
    EXPECT_EQ(host_cycle.mode(), SRStatusCycle::kModeProgressBar);
    EXPECT_FLOAT_EQ(host_cycle.progress(), 0.0f);
    c.setRecordingState();
    EXPECT_EQ(host_cycle.getGroup()->front()->message(), "00:00:05")
        << "a new recording group did not start with the last texts";
}

TEST_F(StatusControllerTest, TheRecordingDisplayIsRedrawnOnlyWhenItsTextChanges) {
    SRStatusController c = make(false);
    c.awakeFromNib();
    c.setRecordingMessage("00:00:01", "16k");
    c.setRecordingState();
    struct Step {
        const char* time;
        const char* amount;
        bool redrawn;
    };
    for (const Step& step : {Step{"00:00:02", "32k", true}, Step{"00:00:02", "32k", false},
                             Step{"00:00:03", "32k", true}, Step{"00:00:03", "48k", true},
                             Step{"00:00:03", "48k", false}}) {
        const int before = host.redraws;
        c.setRecordingMessage(step.time, step.amount);
        EXPECT_EQ(host.redraws > before, step.redrawn) << step.time << " " << step.amount;
        auto lines = host_cycle.linesToDraw(100);
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0].message->message(), step.time);
        EXPECT_EQ(lines[1].message->message(), step.amount);
    }
    c.setPausedState();
    c.setRecordingState();
    EXPECT_EQ(host_cycle.getGroup()->front()->message(), "00:00:03")
        << "a new recording group did not start with the last texts";
}

TEST_F(StatusControllerTest, TheAnimationSettingIsReadAtLaunchAndOnEveryDefaultsChange) {
    firstRun = true;
    SRStatusController c = make(false);
    c.awakeFromNib();
    Foundation::NotificationCenter::defaultCenter().post(
        kApplicationDidFinishLaunchingNotification);
    EXPECT_TRUE(host_cycle.animationEnabled()) << "a first run does not animate";
    EXPECT_EQ(host_cycle.mode(), SRStatusCycle::kModeCycling);
    Foundation::NotificationCenter::defaultCenter().post("SRDefaultAudioSettingsChanged");
    EXPECT_FALSE(host_cycle.animationEnabled());
    EXPECT_EQ(host_cycle.mode(), SRStatusCycle::kModeStatic);
    animateSetting = true;
    Foundation::NotificationCenter::defaultCenter().post("SRDefaultAudioSettingsChanged");
    EXPECT_EQ(host_cycle.mode(), SRStatusCycle::kModeCycling);
    EXPECT_FLOAT_EQ(alphaOf(*host_cycle.current()), 0.3f)
        << "an animated idle message did not start at its own alpha";
}

} // namespace
