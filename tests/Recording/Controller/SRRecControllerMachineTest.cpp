// The recording states as one machine: every state meets every event, the refused moves
// included, and the queue behind a recording that is being saved.
#include "ControllerFixture.h"

#include "Recording/SRRecMachine.h"

namespace ctltest {
namespace {

using E = SRRecEvent;
using F = SRRecEffect;

constexpr SRRecMove kTable[] = {
    {kidl, E::Arm, kpen, F::None},
    {kidl, E::Begin, kidl, F::TryStart},
    {kidl, E::Started, krec, F::None},
    {kidl, E::Pause, kidl, F::Refused},
    {kidl, E::RecorderPaused, kidl, F::Refused},
    {kidl, E::RecorderResumed, kidl, F::Refused},
    {kidl, E::Stop, kidl, F::CancelArmed},
    {kidl, E::Finished, kidl, F::Deliver},

    {kpen, E::Arm, kpen, F::None},
    {kpen, E::Begin, kidl, F::TryStart},
    {kpen, E::Started, krec, F::None},
    {kpen, E::Pause, kpen, F::Refused},
    {kpen, E::RecorderPaused, kpen, F::Refused},
    {kpen, E::RecorderResumed, kpen, F::Refused},
    {kpen, E::Stop, kidl, F::CancelArmed},
    {kpen, E::Finished, kpen, F::Deliver},

    {krec, E::Arm, krec, F::None},
    {krec, E::Begin, krec, F::Refused},
    {krec, E::Started, krec, F::Refused},
    {krec, E::Pause, kpas, F::PauseCapture},
    {krec, E::RecorderPaused, kpas, F::None},
    {krec, E::RecorderResumed, krec, F::Refused},
    {krec, E::Stop, kcon, F::StopRecorder},
    {krec, E::Finished, kidl, F::Deliver},

    {kpas, E::Arm, kpas, F::None},
    {kpas, E::Begin, kpas, F::Refused},
    {kpas, E::Started, kpas, F::Refused},
    {kpas, E::Pause, krec, F::ResumeCapture},
    {kpas, E::RecorderPaused, kpas, F::Refused},
    {kpas, E::RecorderResumed, krec, F::None},
    {kpas, E::Stop, kcon, F::StopRecorder},
    {kpas, E::Finished, kidl, F::Deliver},

    {kcon, E::Arm, kcon, F::None},
    {kcon, E::Begin, kcon, F::Refused},
    {kcon, E::Started, kcon, F::Refused},
    {kcon, E::Pause, kcon, F::Refused},
    {kcon, E::RecorderPaused, kcon, F::Refused},
    {kcon, E::RecorderResumed, kcon, F::Refused},
    {kcon, E::Stop, kcon, F::Refused},
    {kcon, E::Finished, kidl, F::Deliver},
};

std::string describe(const SRRecMove& move) {
    const std::uint32_t code = move.from;
    const char name[] = {char(code >> 24), char(code >> 16), char(code >> 8), char(code), 0};
    return std::string(name) + " / event " + std::to_string(int(move.event));
}

class RecMachineMoves : public ::testing::TestWithParam<SRRecMove> {};

TEST_P(RecMachineMoves, EachStateAndEventMovesAsTheTableSays) {
    const SRRecMove expected = GetParam();
    EXPECT_EQ(SRRecMachine::transition(expected.from, expected.event), expected)
        << describe(expected);
}

INSTANTIATE_TEST_SUITE_P(Table, RecMachineMoves, ::testing::ValuesIn(kTable));

TEST(RecMachine, AFiredMoveIsTheOneItPeekedAndRefusalsKeepTheState) {
    SRRecMachine machine;
    EXPECT_EQ(machine.state(), kidl);
    EXPECT_EQ(machine.fire(E::Pause).effect, F::Refused);
    EXPECT_EQ(machine.state(), kidl);
    const SRRecMove peeked = machine.peek(E::Started);
    EXPECT_EQ(machine.state(), kidl) << "a peek moved the machine";
    EXPECT_EQ(machine.fire(E::Started), peeked);
    EXPECT_TRUE(machine.recorderBusy());
    machine.fire(E::Stop);
    EXPECT_EQ(machine.state(), kcon);
    EXPECT_TRUE(machine.recorderBusy());
    machine.fire(E::Finished);
    EXPECT_FALSE(machine.recorderBusy());
}

// A session armed while the last recording is being saved waits for it, then is armed itself
// once: it does not stay queued behind a recording that has ended, and is announced once.
TEST_F(ControllerTest, ASessionArmedWhileSavingIsArmedWhenTheFileIsDelivered) {
    makeController();
    post(kSR_Record);
    captureAudio(1.0);
    post(kSR_Stop);
    ASSERT_EQ(controller->currentState(), kcon);
    const double now = Foundation::RunLoop::main().now().timeIntervalSinceReferenceDate();
    auto later = session("mic", "later");
    later->setSessionID(9);
    later->setStartDate(Foundation::Date(now + 100));
    later->setEndDate(Foundation::Date(now + 110));
    controller->recordWithSession(later, false);
    EXPECT_EQ(controller->currentState(), kcon);
    finish();
    EXPECT_EQ(controller->currentState(), kpen);
    EXPECT_EQ(controller->currentSession(), later);
    EXPECT_TRUE(controller->queuedSessions().empty());
    EXPECT_EQ(services.errors.size(), 1u) << "queued more than once";
    post(kSR_Stop);
    EXPECT_EQ(controller->currentState(), kidl);
}

} // namespace
} // namespace ctltest
