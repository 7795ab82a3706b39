// Play-through of the recording controller when the stored output device is gone: the default
// output stands in, and the error log says so.
#include "ControllerFixture.h"

namespace ctltest {
namespace {

TEST_F(ControllerTest, GoneOutputDevicePlaysThroughTheDefaultOutputAndSaysSo) {
    defaults.setString("PlayThruDeviceUID", "unplugged speakers");
    defaults.setInteger("PlayThruDeviceSourceID", 3);
    makeController();
    post(kSRRecorderStartPlayThru);
    ASSERT_TRUE(controller->audioInput());
    EXPECT_TRUE(controller->audioInput()->isPlayingThru());
    ASSERT_FALSE(services.warnings.empty());
    EXPECT_EQ(
        services.warnings.back(),
        (Logged{"Selected Output Unavailable", "The default output device will be used instead."}));
    post(kSRRecorderStopPlayThru);
}

} // namespace
} // namespace ctltest
