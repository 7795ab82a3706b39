#include "Automator/AMBundleAction.h"

#include "Automator/AMActionRun.h"
#include "Foundation/Value.h"

#include <utility>

namespace Automator {

AMViewProvider::~AMViewProvider() = default;

AMBundleAction::AMBundleAction() : parameters_(std::make_unique<Foundation::Dictionary>()) {}
AMBundleAction::~AMBundleAction() = default;

Foundation::Dictionary& AMBundleAction::parameters() {
    return *parameters_;
}

const Foundation::Dictionary& AMBundleAction::parameters() const {
    return *parameters_;
}

void AMBundleAction::setParameters(Foundation::Dictionary parameters) {
    *parameters_ = std::move(parameters);
}

Foundation::Dictionary AMBundleAction::defaultParameters() const {
    return {};
}

void AMBundleAction::useDefaultParameters() {
    setParameters(defaultParameters());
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
