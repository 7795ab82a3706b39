#include "SRRecMachine.h"

#include <array>

namespace {

using E = SRRecEvent;
using F = SRRecEffect;

// Every move the controller makes. A state and event not listed is refused.
constexpr std::array kMoves{
    // idle: nothing records and nothing waits
    SRRecMove{kidl, E::Arm, kpen, F::None},
    SRRecMove{kidl, E::Begin, kidl, F::TryStart},
    SRRecMove{kidl, E::Started, krec, F::None},
    SRRecMove{kidl, E::Stop, kidl, F::CancelArmed},
    SRRecMove{kidl, E::Finished, kidl, F::Deliver}, // a file a recorder still hands over
    // pending: a session waits for its time
    SRRecMove{kpen, E::Arm, kpen, F::None},
    SRRecMove{kpen, E::Begin, kidl, F::TryStart},
    SRRecMove{kpen, E::Started, krec, F::None},
    SRRecMove{kpen, E::Stop, kidl, F::CancelArmed},
    SRRecMove{kpen, E::Finished, kpen, F::Deliver},
    // recording: the recorder takes audio; a session armed meanwhile waits in the queue
    SRRecMove{krec, E::Arm, krec, F::None},
    SRRecMove{krec, E::Pause, kpas, F::PauseCapture},
    SRRecMove{krec, E::RecorderPaused, kpas, F::None},
    SRRecMove{krec, E::Stop, kcon, F::StopRecorder},
    SRRecMove{krec, E::Finished, kidl, F::Deliver},
    // paused: the recorder holds its file open and takes nothing
    SRRecMove{kpas, E::Arm, kpas, F::None},
    SRRecMove{kpas, E::Pause, krec, F::ResumeCapture},
    SRRecMove{kpas, E::RecorderResumed, krec, F::None},
    SRRecMove{kpas, E::Stop, kcon, F::StopRecorder},
    SRRecMove{kpas, E::Finished, kidl, F::Deliver},
    // saving: stopped; the file is being finished, then delivered
    SRRecMove{kcon, E::Arm, kcon, F::None},
    SRRecMove{kcon, E::Finished, kidl, F::Deliver},
};

} // namespace

SRRecMove SRRecMachine::transition(SRRecState from, SRRecEvent event) {
    for (const SRRecMove& move : kMoves) {
        if (move.from == from && move.event == event) {
            return move;
        }
    }
    return {from, event, from, F::Refused};
}

SRRecMove SRRecMachine::fire(SRRecEvent event) {
    const SRRecMove move = transition(mState, event);
    mState = move.to;
    return move;
}
