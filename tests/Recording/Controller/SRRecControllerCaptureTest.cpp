// What the controller captures around the edges of a recording: play-through of an input whose
// readying failed, pauses, starts that fail, play-through ending under a paused recording, and
// the thread a finished recording's objects are let go on.
#include "ControllerFixture.h"

namespace ctltest {
namespace {

TEST_F(ControllerTest, PlayThroughOfAnInputWhoseReadyingFailedRunsNoFeeder) {
    auto none = session("mic");
    none->setRecFromMicAudio(false); // no source: readying fails and makes no graph
    SRSession::storeDefaultSession(*none, defaults);
    makeController();
    post(kSRRecorderStartPlayThru);
    ASSERT_NE(controller->audioInput(), nullptr);
    EXPECT_FALSE(controller->audioInput()->hasGraph());
    EXPECT_FALSE(controller->audioInput()->isFeeding()) << "a feeder without a graph spins";
    post(kSRRecorderStopPlayThru);
}

} // namespace
} // namespace ctltest
