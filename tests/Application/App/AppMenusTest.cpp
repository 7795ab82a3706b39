// The menus of the running application act on the controllers made after them: a source item
// rewrites the default session in the application's own defaults, and the source items' check
// marks follow what it stored.
#include "AppFixture.h"

#include "AppKit/Menu.h"
#include "Application/MainWindow/SRMainNotifications.h"
#include "Application/MainWindow/SRMenuController.h"
#include "SessionModel/SRSession.h"
#include "Utils/SRUtilsDevices.h"

namespace {

struct SourceItemCase {
    const char* name;
    int tag;
    bool mac, mic;
};
void PrintTo(const SourceItemCase& c, std::ostream* os) {
    *os << c.name;
}

class MenuSourceItemsTest : public AppFixture, public testing::WithParamInterface<SourceItemCase> {
protected:
    MenuSourceItemsTest() {
        SRUtils::setKextProbe(+[] { return true; });
    }
    ~MenuSourceItemsTest() override { SRUtils::setKextProbe(nullptr); }

    // The default session records what the other items would leave alone.
    void storeOtherSources() {
        SRSession session;
        session.setRecFromMacAudio(!GetParam().mac);
        session.setRecFromMicAudio(!GetParam().mic);
        SRSession::storeDefaultSession(session, defaults);
    }
};

TEST_P(MenuSourceItemsTest, RewriteTheDefaultSessionAndMoveTheCheckMark) {
    const SourceItemCase& c = GetParam();
    start();
    app->awakeFromNib();
    storeOtherSources();
    AppKit::MenuItem* item = app->menuController()->mainItemWithTag(c.tag);
    ASSERT_NE(item, nullptr);
    item->validate();
    EXPECT_EQ(item->state(), AppKit::kOffState) << "checked before it was chosen";
    posted.clear();

    ASSERT_TRUE(item->perform());
    auto session = SRSession::defaultSession(defaults);
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(session->recFromMacAudio(), c.mac);
    EXPECT_EQ(session->recFromMicAudio(), c.mic);
    EXPECT_EQ(count(kSRDefaultAudioSettingsChangedName), 1);
    for (int tag : {kSRTagMacAudio, kSRTagMicAudio, kSRTagMacAndMicAudio}) {
        AppKit::MenuItem* source = app->menuController()->mainItemWithTag(tag);
        source->validate();
        EXPECT_EQ(source->state(), tag == c.tag ? AppKit::kOnState : AppKit::kOffState)
            << "tag " << tag;
    }
}

INSTANTIATE_TEST_SUITE_P(Items, MenuSourceItemsTest,
                         testing::Values(SourceItemCase{"MacAudio", kSRTagMacAudio, true, false},
                                         SourceItemCase{"Input", kSRTagMicAudio, false, true},
                                         SourceItemCase{"Both", kSRTagMacAndMicAudio, true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
