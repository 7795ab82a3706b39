#include "Foundation/NotificationCenter.h"
#include "Foundation/Notification.h"
#include "Foundation/RunLoop.h"
#include "Foundation/Value.h"

#include <gtest/gtest.h>

#include <thread>

using namespace Foundation;

namespace {

TEST(NotificationCenter, DeliversInRegistrationOrderWithUserInfo) {
    NotificationCenter center;
    std::vector<std::string> heard;
    auto a = center.addObserver("SR_State_Changed", nullptr, [&](const Notification& n) {
        heard.push_back("a:" + *n.userInfo().find("state")->string());
    });
    auto b = center.addObserver("", nullptr,
                                [&](const Notification& n) { heard.push_back("b:" + n.name); });
    auto c = center.addObserver("SR_State_Changed", nullptr,
                                [&](const Notification&) { heard.push_back("c"); });
    center.post("SR_State_Changed", nullptr, Dictionary{{"state", "krec"}});
    EXPECT_EQ(heard, (std::vector<std::string>{"a:krec", "b:SR_State_Changed", "c"}));
}

struct FilterCase {
    const char* name;
    std::string observedName;
    bool observeObject; // observe the first poster only
    std::string postedName;
    bool postedByFirst;
    bool heard;
};

class NotificationFilter : public testing::TestWithParam<FilterCase> {};

TEST_P(NotificationFilter, MatchesNameAndObject) {
    const FilterCase& c = GetParam();
    NotificationCenter center;
    int first = 0, second = 0;
    bool heard = false;
    auto token = center.addObserver(c.observedName, c.observeObject ? &first : nullptr,
                                    [&](const Notification&) { heard = true; });
    center.post(c.postedName, c.postedByFirst ? &first : &second);
    EXPECT_EQ(heard, c.heard);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NotificationFilter,
    testing::Values(FilterCase{"SameNameAnyObject", "SR_Stop", false, "SR_Stop", false, true},
                    FilterCase{"OtherName", "SR_Stop", false, "SR_Record", true, false},
                    FilterCase{"SameObject", "SR_Stop", true, "SR_Stop", true, true},
                    FilterCase{"OtherObject", "SR_Stop", true, "SR_Stop", false, false},
                    FilterCase{"AnyNameSameObject", "", true, "SR_Pause", true, true},
                    FilterCase{"AnyNameOtherObject", "", true, "SR_Pause", false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(NotificationCenter, RemovalDuringDeliveryStopsLaterObservers) {
    NotificationCenter center;
    std::vector<std::string> heard;
    ObserverToken second;
    auto first = center.addObserver("N", nullptr, [&](const Notification&) {
        heard.push_back("first");
        second.reset(); // removes the one after it, mid-delivery
    });
    second =
        center.addObserver("N", nullptr, [&](const Notification&) { heard.push_back("second"); });
    center.post("N");
    center.post("N");
    EXPECT_EQ(heard, (std::vector<std::string>{"first", "first"}));
    EXPECT_FALSE(second.active());
}

TEST(NotificationCenter, ObserverMayRemoveItselfAndAddAnother) {
    NotificationCenter center;
    std::vector<std::string> heard;
    ObserverToken self, added;
    self = center.addObserver("N", nullptr, [&](const Notification&) {
        heard.push_back("self");
        self.reset();
        added = center.addObserver("N", nullptr,
                                   [&](const Notification&) { heard.push_back("added"); });
    });
    center.post("N"); // the added observer hears only later posts
    center.post("N");
    EXPECT_EQ(heard, (std::vector<std::string>{"self", "added"}));
}

TEST(NotificationCenter, TokenRemovesObserverWhenDestroyed) {
    NotificationCenter center;
    int count = 0;
    {
        auto token = center.addObserver("N", nullptr, [&](const Notification&) { ++count; });
        center.post("N");
        ObserverToken moved = std::move(token);
        center.post("N");
    }
    center.post("N");
    EXPECT_EQ(count, 2);
}

TEST(NotificationCenter, DeliveryIsOnThePostersThread) {
    NotificationCenter center;
    std::thread::id observedOn;
    auto token = center.addObserver("SR_Update_Status", nullptr, [&](const Notification&) {
        observedOn = std::this_thread::get_id();
    });
    std::thread::id posterId;
    std::thread poster([&] {
        posterId = std::this_thread::get_id();
        center.post("SR_Update_Status");
    });
    poster.join();
    EXPECT_EQ(observedOn, posterId);
}

TEST(NotificationCenter, MainThreadHelperHandsOffThreadWorkToTheLoop) {
    RunLoop loop(std::make_shared<VirtualClock>());
    NotificationCenter center;
    std::vector<std::pair<bool, std::string>> heard; // (on loop thread, value)
    auto token = center.addObserver(
        "SR_Update_Status", nullptr,
        NotificationCenter::onThreadOf(loop, [&](const Notification& n) {
            heard.emplace_back(loop.ownsThread(), *n.userInfo().find("progress")->string());
        }));
    center.post("SR_Update_Status", nullptr, Dictionary{{"progress", "here"}});
    std::thread poster([&] {
        center.post("SR_Update_Status", nullptr, Dictionary{{"progress", "there"}});
    });
    poster.join();
    ASSERT_EQ(heard.size(), 1u); // the direct call; the other waits for the loop
    loop.runMode(RunLoopMode::Default, loop.now());
    EXPECT_EQ(heard, (std::vector<std::pair<bool, std::string>>{{true, "here"}, {true, "there"}}));
}

} // namespace
