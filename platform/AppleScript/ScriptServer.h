#pragma once
// The application's end of scripting: a Unix-domain stream socket in the user's script folder
// (ScriptSocketPath, socket mode 0600) that accepts connections from processes of the same
// user only (the peer's uid read with SO_PEERCRED; others are closed unanswered). Each
// request is handed to the main run loop, which serves it between events and under modal
// panels; when the main thread does not take it within the request's time-out the client
// gets errAETimeout. Made, stopped and destroyed on the main thread; the target must outlive
// the server.

#include "AppleScript/ScriptErrors.h"
#include "AppleScript/ScriptTarget.h"

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

struct ScriptRequest;

namespace Foundation {
class ProcessLock;
}

struct ScriptServerLimits {
    // Connections served at once. When all are taken, a new client takes the place of the
    // connection that has waited longest between requests (at least minIdleToCloseMilliseconds);
    // when none has, the client is told the application is busy, and closed.
    std::size_t maxConnections = 16;
    // A connection that sends nothing for this long is closed, so that silent peers cannot
    // hold every place (a client opens its kept connection again when it finds it closed).
    int idleMilliseconds = 30 * 1000;
    // How long a connection must have been idle before a new client may take its place.
    int minIdleToCloseMilliseconds = 250;
    // How long a connection may take to send a whole request once it began one before a new
    // client may take its place, so that peers that send a byte and stall cannot hold every
    // place either.
    int partialMessageMilliseconds = 250;
};

class ScriptServer {
public:
    // Listens for the application; none with *error set when the folder is unsafe or another
    // instance of the application already listens.
    static std::unique_ptr<ScriptServer> start(const std::string& applicationName,
                                               ScriptTarget& target, ScriptError* error,
                                               ScriptServerLimits limits = {});
    ~ScriptServer();
    ScriptServer(const ScriptServer&) = delete;
    ScriptServer& operator=(const ScriptServer&) = delete;

    const std::string& socketPath() const { return path_; }
    // Publishes the socket for clients whose runtime and temporary folders differ from this
    // process's (ScriptSocketLockPath), for as long as the server runs; false with *problem
    // when another live server of the application holds the place or it cannot be written.
    bool publish(std::string* problem);
    const std::string& applicationName() const { return name_; }
    // Closes the socket and every connection; requests not yet served are dropped.
    void stop();

    // The target of a server running in this process for that application, or nullptr, so
    // that the process's own main thread can tell itself without a round trip. Any thread.
    static ScriptTarget* localTarget(const std::string& applicationName);

private:
    // A connection waits for a request (Idle), reads one that has begun (Reading), serves one
    // (Busy), or was closed to make room for a new client (Closing). Only an Idle or Reading
    // one is ever closed that way, never one whose request is being served.
    enum ConnectionState { Idle, Reading, Busy, Closing };
    struct Connection {
        int fd = -1;
        std::thread thread;
        std::atomic<bool> done{false};
        std::atomic<int> state{Idle};
        std::atomic<std::int64_t> since{0}; // steady clock, nanoseconds: when the state began
    };

    struct Pending;

    ScriptServer(std::string name, std::string path, ScriptTarget& target, int listenFd,
                 ScriptServerLimits limits);
    void acceptLoop();
    void serve(Connection& connection);
    ScriptReply onMainThread(const ScriptRequest& request);
    void reap(bool all);
    // Called on the accept thread with mutex_ held.
    std::size_t liveConnections() const;
    bool closeLongestWaiting();

    std::string name_;
    std::string path_;
    std::unique_ptr<Foundation::ProcessLock> published_;
    ScriptTarget& target_;
    ScriptServerLimits limits_;
    ScriptVocabulary vocabulary_; // a copy: connection threads answer it themselves
    int listenFd_ = -1;
    int wakeFd_ = -1;
    unsigned long long socketInode_ = 0;
    std::shared_ptr<std::atomic<bool>> alive_;
    std::atomic<bool> stopping_{false};
    std::mutex mutex_;
    std::list<Connection> connections_;
    std::list<std::weak_ptr<Pending>> pending_; // requests waiting for the main thread
    std::thread acceptThread_;
};
