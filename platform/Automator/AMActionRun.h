#pragma once
// Running an action as a workflow host does: the action works on a worker thread while the
// calling main thread runs its run loop, so that work the action hands to the main thread and
// timers it makes there are served. Main thread.

#include "Automator/AMBundleAction.h"
#include "Foundation/Value.h"

namespace Automator {

// What one run of an action gave.
struct AMRunResult {
    Foundation::Array output;
    Foundation::Dictionary error; // empty when the run succeeded
    bool failed() const { return !error.empty(); }
};

// Runs action.runWithInput(input, fromAction, ...) on a new worker thread and the main run
// loop in its default mode until the action has returned. An action that throws fails with an
// error instead of ending the process. Called on the main thread only.
AMRunResult AMRunAction(AMBundleAction& action, const Foundation::Array& input,
                        AMBundleAction* fromAction = nullptr);

} // namespace Automator
