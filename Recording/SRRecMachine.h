#pragma once
// The recording controller's states and what moves between them: one table, read top-down in
// SRRecMachine.cpp. The machine decides; the controller carries out the effect of each move it
// makes. Plain value, main thread.

#include "SRRecState.h"

#include <cstdint>

// What happens to the controller.
enum class SRRecEvent : std::uint8_t {
    Arm,             // a session is armed to record at its time, or queued behind the running one
    Begin,           // a start is tried now: an armed session's wait is over
    Started,         // the recorder started with its input feeding it
    Pause,           // the user asks to pause, or to resume a paused recording
    RecorderPaused,  // the recorder says it paused on its own
    RecorderResumed, // the recorder says it resumed on its own
    Stop,            // a stop request: the user, a script, a session's end, a fault
    Finished,        // the recorder finished the file, which is now delivered
};

// What the controller does for a move.
enum class SRRecEffect : std::uint8_t {
    None,          // the state alone changes (or not)
    Refused,       // the event means nothing in this state: nothing changes, nothing is done
    TryStart,      // start the recorder; Started follows when it runs
    PauseCapture,  // the recorder stops taking audio
    ResumeCapture, // the recorder and its input take audio again
    StopRecorder,  // the inputs stop and the recorder finishes its file
    CancelArmed,   // the armed session is let go and the input readied for the default session
    Deliver,       // the finished file goes where its session or script says
};

struct SRRecMove {
    SRRecState from;
    SRRecEvent event;
    SRRecState to;
    SRRecEffect effect;
    bool operator==(const SRRecMove&) const = default;
};

class SRRecMachine {
public:
    // The move an event makes from a state (refused moves keep the state).
    static SRRecMove transition(SRRecState from, SRRecEvent event);

    SRRecState state() const { return mState; }
    // Whether a recorder runs for the current recording (recording, paused or saving).
    bool recorderBusy() const { return mState == krec || mState == kpas || mState == kcon; }
    // The move the event would make now, without making it.
    SRRecMove peek(SRRecEvent event) const { return transition(mState, event); }
    // Makes the move and gives it.
    SRRecMove fire(SRRecEvent event);

private:
    SRRecState mState = kidl;
};
