#include "Automator/AMActionRun.h"

#include "Automator/AMActionError.h"
#include "Foundation/RunLoop.h"
#include "Foundation/Thread.h"

#include <atomic>
#include <exception>
#include <memory>

namespace Automator {
namespace {

// The body of the worker thread; never lets an exception out of the action.
void runOnWorker(AMBundleAction& action, const Foundation::Array& input, AMBundleAction* fromAction,
                 AMRunResult& result) {
    try {
        result.output = action.runWithInput(input, fromAction, &result.error);
    } catch (const std::exception& exception) {
        result.output.clear();
        result.error = AMMakeError(std::string("the action failed: ") + exception.what());
    } catch (...) {
        result.output.clear();
        result.error = AMMakeError("the action failed");
    }
}

} // namespace

AMRunResult AMRunAction(AMBundleAction& action, const Foundation::Array& input,
                        AMBundleAction* fromAction) {
    AMRunResult result;
    std::atomic<bool> done{false};
    Foundation::RunLoop& loop = Foundation::RunLoop::main();
    std::unique_ptr<Foundation::Thread> worker;
    try {
        worker = std::make_unique<Foundation::Thread>(
            [&] {
                runOnWorker(action, input, fromAction, result);
                loop.perform(
                    [&] {
                        done = true;
                        loop.stop();
                    },
                    false);
            },
            Foundation::ThreadOptions{"action worker"});
    } catch (const std::exception&) {
        result.error = AMMakeError("the action's worker thread could not be started");
        return result;
    }
    // A stop meant for a nested run of the action's own may end an outer pass early: run
    // again until the worker has said it is done.
    while (!done) {
        loop.runMode(Foundation::RunLoopMode::Default, Foundation::Date::distantFuture());
    }
    worker->join();
    return result;
}

} // namespace Automator
