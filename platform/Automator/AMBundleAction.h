#pragma once
// The base class of a workflow action. An action keeps its settings in its parameters
// dictionary (filled first with the plug-in's defaults), is told once when it has been set
// up, and is run with the previous action's output as its input. Main thread, except
// runWithInput, which the host calls on a worker thread of its own.
//
// An action lives in a shared-library plug-in that exports one C function, named by
// kAMBundleActionEntryPoint:
//
//     extern "C" Automator::AMBundleAction* AMCreateBundleAction(void);
//
// It makes a new action with `new`; the host owns it and deletes it before it unloads the
// plug-in. A plug-in links every library it uses (sonarel_action_plugin in CMake). Static, as
// installed, they are whole in the plug-in and their symbols kept to it, so the run of an
// action goes through the action (runOnWorkerThread) and uses the plug-in's own main run loop
// and clock, run by the host's main thread; where the project's libraries are shared (the
// developers' builds) the plug-in and its host share one copy of them, run loop and clock too.

#include "Foundation/ValueFwd.h"

#include <memory>

class QWidget;

namespace Automator {

class AMBundleAction;
// What one run of an action gave (AMActionRun.h).
struct AMRunResult;

// The name of the entry point every action plug-in exports.
inline constexpr const char* kAMBundleActionEntryPoint = "AMCreateBundleAction";
using AMCreateBundleActionFunction = AMBundleAction* (*)();

// What an action with a view gives a host that wants to show it. Main thread; the host has
// made the QApplication before it asks.
class AMViewProvider {
public:
    virtual ~AMViewProvider();
    // Makes the action's view. The host owns the widget and deletes it before the action.
    virtual QWidget* makeView() = 0;
};

class AMBundleAction {
public:
    AMBundleAction();
    virtual ~AMBundleAction();
    AMBundleAction(const AMBundleAction&) = delete;
    AMBundleAction& operator=(const AMBundleAction&) = delete;

    // The parameters dictionary. The worker thread reads it during a run; nothing changes it
    // then.
    Foundation::Dictionary& parameters();
    const Foundation::Dictionary& parameters() const;
    void setParameters(Foundation::Dictionary parameters);

    // The parameters a new action starts with; the host sets them before anything else.
    virtual Foundation::Dictionary defaultParameters() const;
    // Sets the parameters to defaultParameters(), as the host does first.
    void useDefaultParameters();

    // Called once, after the host has set the parameters and, when it shows the action, made
    // the action's view; before any run. A host that shows nothing calls it with no view made,
    // so an action keeps its state in plain objects that its view only shows.
    virtual void awakeFromNib();

    // Does the action's work. Called on the host's worker thread while the main thread runs
    // its run loop (work handed to it and its timers are served). input is the previous
    // action's output (or the host's input items), fromAction the previous action or nullptr.
    // Returns the output items; on failure fills *errorInfo (never left empty then: at least
    // kAMErrorMessageKey, see AMActionError.h) and returns what the next action should get,
    // usually nothing.
    virtual Foundation::Array runWithInput(const Foundation::Array& input,
                                           AMBundleAction* fromAction,
                                           Foundation::Dictionary* errorInfo) = 0;

    // Runs runWithInput on a worker thread of its own while the calling main thread runs the
    // main run loop in its default mode, until the action has returned (AMActionRun.h). An
    // action does not override it: it is virtual so that a host's call runs the plug-in's own
    // code with the plug-in's own run loop. Called on the main thread only.
    virtual AMRunResult runOnWorkerThread(const Foundation::Array& input,
                                          AMBundleAction* fromAction = nullptr);

    // The action's view, or nullptr for an action without one.
    virtual AMViewProvider* viewProvider();

private:
    std::unique_ptr<Foundation::Dictionary> parameters_; // never null
};

} // namespace Automator
