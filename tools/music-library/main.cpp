// itunes: the music-library application. Serves the library's script commands to the user's
// other programs until SIGINT or SIGTERM. On its first start it gives the library its
// preference file, with copy on add on: added files are copied into the library's folder.
#include "AppleScript/ScriptServer.h"
#include "Foundation/FileManager.h"
#include "Foundation/RunLoop.h"
#include "MediaLibrary/LibraryScriptTarget.h"
#include "MediaLibrary/MusicLibraryApp.h"

#include <csignal>
#include <cstdio>
#include <pthread.h>
#include <thread>

namespace {

// Ends the main loop when a quit signal comes; the signals are taken by this thread alone.
void watchQuitSignals(const sigset_t& signals) {
    std::thread([signals] {
        int signal = 0;
        sigwait(&signals, &signal);
        Foundation::performOnMainThread([] { Foundation::RunLoop::main().stop(); }, false);
    }).detach();
}

} // namespace

int main() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr); // every thread made from here on too
    Foundation::RunLoop& loop = Foundation::RunLoop::main();

    MediaLibrary::MusicLibraryApp app;
    if (!Foundation::FileManager::fileExists(MediaLibrary::preferencesFilePath())) {
        MediaLibrary::MusicLibraryApp::writeCopyOnAdd(true);
    }
    MediaLibrary::LibraryScriptTarget target(app);
    ScriptError error;
    std::unique_ptr<ScriptServer> server =
        ScriptServer::start(MediaLibrary::kApplicationName, target, &error);
    if (!server) {
        std::fprintf(stderr, "itunes: %s\n", error.message.c_str());
        return 1;
    }
    app.launch();
    watchQuitSignals(signals);
    while (!loop.runMode(Foundation::RunLoopMode::Default, Foundation::Date::distantFuture())) {
    }
    server->stop();
    return 0;
}
