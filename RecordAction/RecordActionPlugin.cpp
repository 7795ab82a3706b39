// The plug-in's entry point: a recording action with its view.

#include "RecordAction/RecordAction.h"
#include "RecordAction/RecordActionView.h"

extern "C" __attribute__((visibility("default"))) Automator::AMBundleAction*
AMCreateBundleAction(void) {
    auto* action = new RecordAction;
    action->setViewProvider(std::make_unique<RecordActionViewProvider>(*action));
    return action;
}
