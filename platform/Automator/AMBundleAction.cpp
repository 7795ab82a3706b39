#include "Automator/AMBundleAction.h"

#include "Automator/AMActionRun.h"

namespace Automator {

AMViewProvider::~AMViewProvider() = default;

AMBundleAction::AMBundleAction() = default;
AMBundleAction::~AMBundleAction() = default;

Foundation::Dictionary AMBundleAction::defaultParameters() const {
    return {};
}

void AMBundleAction::awakeFromNib() {}

AMRunResult AMBundleAction::runOnWorkerThread(const Foundation::Array& input,
                                              AMBundleAction* fromAction) {
    return AMRunAction(*this, input, fromAction);
}

AMViewProvider* AMBundleAction::viewProvider() {
    return nullptr;
}

} // namespace Automator
