#include "FakeVersionQuery.h"

#include "Foundation/Value.h"
#include "tests/platform/AppKit/AppKitTestSupport.h"
#include "Foundation/Clock.h"

#include <gtest/gtest.h>

namespace {

class SRVersionNoticeTest : public ::testing::Test, protected AppFixtureBase {
protected:
    void SetUp() override { previous = Foundation::setProcessClock(clock); }
    void TearDown() override {
        notice.reset();
        Foundation::setProcessClock(previous);
    }
    SRVersionNotice& make() {
        SRVersionNotice::Options options;
        options.query = std::make_unique<FakeVersionQuery>(query);
        options.currentState = [this] { return state; };
        options.openURL = [this](const std::string& url) {
            opened.push_back(url);
            return true;
        };
        options.ownVersion = "1.1.3";
        notice = std::make_unique<SRVersionNotice>(std::move(options), defaults);
        notice->beginVersionCheck();
        notice->scheduleVersionCheck();
        return *notice;
    }
    void runFor(double seconds, Foundation::RunLoopMode mode = Foundation::RunLoopMode::Default) {
        Foundation::RunLoop::main().runMode(mode,
                                            Foundation::Date::now().addingTimeInterval(seconds));
    }
    bool dialogShown() const { return notice->dialog() && notice->dialog()->window()->isVisible(); }

    std::shared_ptr<Foundation::VirtualClock> clock =
        std::make_shared<Foundation::VirtualClock>(50);
    std::shared_ptr<Foundation::Clock> previous;
    Foundation::UserDefaults defaults{"test.version"};
    FakeVersionQuery::State query;
    std::uint32_t state = kidl;
    std::vector<std::string> opened;
    std::unique_ptr<SRVersionNotice> notice;
};

TEST_F(SRVersionNoticeTest, TheQueryGoesOutOnlyWithATransport) {
    make();
    EXPECT_EQ(query.requests, (std::vector<std::string>{"Sonarel Pro"}));
    query.configured = false;
    query.requests.clear();
    make();
    EXPECT_TRUE(query.requests.empty());
    runFor(60);
    EXPECT_TRUE(notice->isChecking()) << "no answer: it goes on looking";
}

TEST_F(SRVersionNoticeTest, OurOwnVersionStopsTheTimerWithoutADialog) {
    make();
    query.answer = "1.1.3";
    runFor(5.5);
    EXPECT_FALSE(notice->isChecking());
    EXPECT_EQ(notice->dialog(), nullptr);
}

TEST_F(SRVersionNoticeTest, AnAnswerDuringARecordingIsShownAtTheFirstIdleTick) {
    make();
    query.answer = "2.0";
    state = krec;
    runFor(30);
    EXPECT_TRUE(notice->isChecking());
    EXPECT_EQ(notice->dialog(), nullptr);
    state = kidl;
    runFor(5);
    EXPECT_FALSE(notice->isChecking());
    ASSERT_TRUE(dialogShown());
    EXPECT_EQ(notice->dialog()->titleField()->stringValue(),
              "A New Version of Sonarel Pro is Available.");
    EXPECT_EQ(notice->dialog()->messageField()->stringValue(),
              "New versions contain new useful features as well as bug fixes.  Click OK to get "
              "the new version.");
    EXPECT_EQ(notice->dialog()->checkBox()->title(), "Do not show again");
    EXPECT_EQ(app->modalDepth(), 0) << "the notice is modeless";
}

TEST_F(SRVersionNoticeTest, TheTimerPausesUnderAModalPanel) {
    make();
    query.answer = "2.0";
    runFor(20, Foundation::RunLoopMode::ModalPanel);
    EXPECT_TRUE(notice->isChecking());
    runFor(5);
    EXPECT_TRUE(dialogShown());
}

TEST_F(SRVersionNoticeTest, SilencingWithCancelStoresTheVersionAndOpensNothing) {
    make();
    query.answer = "2.0";
    notice->performVersionCheck();
    ASSERT_TRUE(dialogShown());
    notice->dialog()->checkBox()->performClick();
    notice->dialog()->cancelButton()->performClick();
    EXPECT_EQ(defaults.stringForKey(kSRDoNotShowVersionCheckAgain), "2.0");
    EXPECT_TRUE(opened.empty());
    spinEvents();
    runFor(0.01);
    EXPECT_EQ(notice->dialog(), nullptr);

    make();
    runFor(10);
    EXPECT_FALSE(notice->isChecking());
    EXPECT_EQ(notice->dialog(), nullptr) << "the next run with the same answer shows nothing";
}

struct SilencedCase {
    const char* name;
    Foundation::Value stored;
};

class SRVersionNoticeSilencedTest : public SRVersionNoticeTest,
                                    public ::testing::WithParamInterface<SilencedCase> {};

TEST_P(SRVersionNoticeSilencedTest, AnotherSilencedValueStillShowsTheNoticeAndOkOpensThePage) {
    defaults.setObject(kSRDoNotShowVersionCheckAgain, GetParam().stored);
    make();
    query.answer = "2.0";
    notice->performVersionCheck();
    ASSERT_TRUE(dialogShown());
    notice->dialog()->okButton()->performClick();
    EXPECT_EQ(opened, (std::vector<std::string>{kSRUpdatePage}));
    EXPECT_EQ(*defaults.objectForKey(kSRDoNotShowVersionCheckAgain), GetParam().stored);
}

INSTANTIATE_TEST_SUITE_P(Values, SRVersionNoticeSilencedTest,
                         ::testing::Values(SilencedCase{"OlderVersion", "1.9"},
                                           SilencedCase{"NotAText", 2}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
