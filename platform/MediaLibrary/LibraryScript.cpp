#include "MediaLibrary/LibraryScript.h"

#include "AppleScript/CompiledScripts.h"
#include "AppleScript/ScriptClient.h"
#include "Carbon/LaunchServices.h"
#include "Foundation/RunLoop.h"
#include "MediaLibrary/LibraryScriptCommands.h"
#include "MediaLibrary/MusicLibraryApp.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace MediaLibrary {
namespace {

using Descriptor = NSAppleEventDescriptor;

// How often the waiting main thread looks whether the reply came. The loop is not stopped by
// the worker: a stop could end a nested run (a panel) that a timer began meanwhile.
constexpr double kReplyPollInterval = 0.02;
// How often a program just started is asked whether it answers.
constexpr double kStartPollInterval = 0.1;

struct Exchange {
    std::mutex mutex;
    bool done = false;
    bool running = true; // the application answered the connection
    ScriptReply reply;
};

void tell(const LibraryCommand& command, const Descriptor& arguments, Exchange& exchange) {
    ScriptError error;
    std::unique_ptr<ScriptConnection> connection =
        ScriptConnection::open(kApplicationName, command.timeoutSeconds, &error);
    ScriptReply reply =
        connection
            ? connection->handleCommand(kLibrarySuite, command.eventID, arguments)
            : ScriptReply::failure(error.number != 0 ? error.number : procNotFound, error.message);
    std::lock_guard lock(exchange.mutex);
    exchange.running = connection != nullptr;
    exchange.reply = std::move(reply);
    exchange.done = true;
}

bool isDone(Exchange& exchange) {
    std::lock_guard lock(exchange.mutex);
    return exchange.done;
}

// Tells the application on a worker thread; the main loop runs until the reply is there.
std::shared_ptr<Exchange> tellServingTheLoop(const LibraryCommand& command,
                                             const Descriptor& arguments) {
    auto exchange = std::make_shared<Exchange>();
    Foundation::RunLoop& loop = Foundation::RunLoop::main();
    if (!loop.ownsThread()) {
        tell(command, arguments, *exchange);
        return exchange;
    }
    std::thread([exchange, command, arguments] { tell(command, arguments, *exchange); }).detach();
    while (!isDone(*exchange)) {
        loop.runMode(Foundation::RunLoopMode::ModalPanel,
                     loop.now().addingTimeInterval(kReplyPollInterval));
    }
    return exchange;
}

// Why the application's program is known not to be starting: its launch failed, or it ended
// before it answered. None while it may still come, and once it answers.
class StartFailure {
public:
    void set(std::string why) {
        std::lock_guard lock(mutex_);
        why_ = std::move(why);
    }
    void clear() { set(std::string()); }
    std::optional<std::string> get() {
        std::lock_guard lock(mutex_);
        return why_.empty() ? std::nullopt : std::optional<std::string>(why_);
    }

private:
    std::mutex mutex_;
    std::string why_;
};

StartFailure& startFailure() {
    static StartFailure failure;
    return failure;
}

// Starts the application's program unless it was started a moment ago; true when it started
// it now. A launch that fails is remembered until the next one.
bool startApplication() {
    static std::optional<Foundation::Date> lastStart;
    Foundation::Date now = Foundation::Date::now();
    if (lastStart && now.timeIntervalSince(*lastStart) < kLibraryRelaunchInterval &&
        now >= *lastStart) {
        return false;
    }
    lastStart = now;
    if (!LaunchServices::launchApplication(kApplicationName)) {
        startFailure().set("iTunes could not be started.");
        return false;
    }
    startFailure().clear();
    return true;
}

// A program started that did not answer in time and whose process is gone will not answer.
void noteEndedProgram() {
    if (LaunchServices::applicationProgram(kApplicationName) &&
        !LaunchServices::isApplicationProgramRunning(kApplicationName)) {
        startFailure().set("iTunes ended before it answered.");
    }
}

bool isRunning(Exchange& exchange) {
    std::lock_guard lock(exchange.mutex);
    return exchange.running;
}

// Waits for a program just started to answer, serving the loop; false when it does not
// within kLibraryStartWait.
bool waitForStart() {
    Foundation::RunLoop& loop = Foundation::RunLoop::main();
    Descriptor arguments = Descriptor::listDescriptor();
    arguments.insertDescriptor(Descriptor::descriptorWithInt32(1), 0);
    Foundation::Date until = Foundation::Date::now().addingTimeInterval(kLibraryStartWait);
    while (Foundation::Date::now() < until) {
        if (isRunning(*tellServingTheLoop(*libraryCommandNamed("checkready"), arguments))) {
            return true;
        }
        if (loop.ownsThread()) {
            loop.runMode(Foundation::RunLoopMode::ModalPanel,
                         loop.now().addingTimeInterval(kStartPollInterval));
        } else {
            std::this_thread::sleep_for(std::chrono::duration<double>(kStartPollInterval));
        }
    }
    return false;
}

std::optional<Descriptor> runHandler(const LibraryCommand& command, const Descriptor& arguments,
                                     Foundation::Dictionary* errorInfo) {
    std::shared_ptr<Exchange> exchange = tellServingTheLoop(command, arguments);
    if (!isRunning(*exchange) && startApplication()) {
        if (waitForStart()) {
            exchange = tellServingTheLoop(command, arguments);
        } else {
            noteEndedProgram();
        }
    }
    std::lock_guard lock(exchange->mutex);
    if (exchange->running) {
        startFailure().clear();
    } else if (std::string_view(command.handler) == "checkready") {
        // Not ready yet, unless the program is known not to come: then the question fails, so
        // that nobody waits for it.
        if (std::optional<std::string> why = startFailure().get()) {
            return AppleScriptFail(errorInfo, procNotFound, *why);
        }
        return Descriptor::descriptorWithBoolean(false);
    }
    if (!exchange->reply.ok()) {
        return AppleScriptFail(errorInfo, exchange->reply.error,
                               exchange->reply.message.empty() ? "iTunes got an error."
                                                               : exchange->reply.message);
    }
    return exchange->reply.result ? *exchange->reply.result : Descriptor::nullDescriptor();
}

} // namespace

void installLibraryScript() {
    for (const LibraryCommand& command : kLibraryCommands) {
        AppleScriptRegistry::registerHandler(
            kScriptName, command.handler,
            [&command](const Descriptor& arguments, Foundation::Dictionary* errorInfo) {
                return runHandler(command, arguments, errorInfo);
            });
    }
}

} // namespace MediaLibrary
