#include "AppleScript/ScriptServer.h"

#include "AppleScript/ScriptSocketPath.h"
#include "AppleScript/ScriptWire.h"
#include "Foundation/Folders.h"
#include "Foundation/ProcessLock.h"
#include "Foundation/RunLoop.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

constexpr std::uint32_t kMaxTimeoutMilliseconds = 24u * 3600u * 1000u;
// The rest of a message once its first byte came.
constexpr int kMessageSeconds = 10;

std::mutex gLocalMutex;
std::map<std::string, ScriptTarget*> gLocalTargets;

sockaddr_un socketAddress(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return address;
}

// Whether something answers on the path: a live server, not a socket left by a crash.
bool answers(const std::string& path) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    sockaddr_un address = socketAddress(path);
    bool live = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return live;
}

bool sameUser(int fd) {
    ucred peer{};
    socklen_t size = sizeof peer;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == ::geteuid();
}

ScriptReply handle(ScriptTarget& target, const ScriptRequest& request) {
    switch (request.kind) {
    case ScriptRequest::Kind::Get:
        return target.getProperty(request.property);
    case ScriptRequest::Kind::Set:
        return target.setProperty(request.property,
                                  request.value.value_or(NSAppleEventDescriptor()));
    case ScriptRequest::Kind::Command:
        return target.handleCommand(request.eventClass, request.eventID, request.value);
    case ScriptRequest::Kind::Vocabulary:
        break;
    }
    return ScriptReply::failure(errAEEventNotHandled);
}

// Whether a message begins within the idle limit (false on a close, an error or the limit).
bool messageArrives(int fd, int idleMilliseconds) {
    pollfd p{fd, POLLIN, 0};
    int n;
    do {
        n = ::poll(&p, 1, idleMilliseconds);
    } while (n < 0 && errno == EINTR);
    return n == 1 && (p.revents & POLLIN) != 0;
}

std::int64_t steadyNanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// False when the limits could not be set: a peer that stalls would then hold its server
// thread for ever, so the connection is not served.
bool limitMessageTime(int fd) {
    timeval tv{kMessageSeconds, 0};
    return ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) == 0 &&
           ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv) == 0;
}

// Tells a client that came while every place is taken why it is turned away, so that it does
// not take the closed connection for an application that is not running.
void refuseBusy(int fd, const std::string& applicationName) {
    ScriptBytes reply = ScriptEncodeReply(ScriptReply::failure(
        errScriptServerBusy, applicationName + " is busy with other scripts; try again later."));
    std::uint8_t prefix[4] = {std::uint8_t(reply.size() >> 24), std::uint8_t(reply.size() >> 16),
                              std::uint8_t(reply.size() >> 8), std::uint8_t(reply.size())};
    reply.insert(reply.begin(), prefix, prefix + 4);
    // A fresh socket's buffer takes these few bytes at once; never wait for the peer here.
    if (::send(fd, reply.data(), reply.size(), MSG_DONTWAIT | MSG_NOSIGNAL) > 0) {
        ::shutdown(fd, SHUT_WR);
    }
}

} // namespace

// One request on its way to the main thread. Whoever comes second (the main thread taking
// it, or the waiting connection giving up) sees the other's mark: a request the main thread
// has started is always waited for and answered, one the connection gave up is never run.
struct ScriptServer::Pending {
    std::mutex mutex;
    std::condition_variable finished;
    bool abandoned = false;
    bool started = false;
    bool done = false;
    ScriptReply reply;
};

std::unique_ptr<ScriptServer> ScriptServer::start(const std::string& applicationName,
                                                  ScriptTarget& target, ScriptError* error,
                                                  ScriptServerLimits limits) {
    auto failure = [&](OSStatus number, std::string message) -> std::unique_ptr<ScriptServer> {
        if (error) {
            *error = {number, std::move(message), 0};
        }
        return nullptr;
    };
    std::string problem;
    std::optional<std::string> path = ScriptSocketPath(applicationName, true, &problem);
    if (!path) {
        return failure(errOSASystemError, problem);
    }
    if (answers(*path)) {
        return failure(errOSASystemError, applicationName + " already answers scripts.");
    }
    ::unlink(path->c_str()); // a socket left behind by a process that ended
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return failure(errOSASystemError, std::strerror(errno));
    }
    sockaddr_un address = socketAddress(*path);
    mode_t old = ::umask(0177); // the socket is born 0600, never briefly open to others
    int bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::umask(old);
    if (bound != 0 || ::chmod(path->c_str(), 0600) != 0 || ::listen(fd, 16) != 0) {
        std::string why = std::strerror(errno);
        ::close(fd);
        return failure(errOSASystemError, "Can't listen on " + *path + ": " + why);
    }
    return std::unique_ptr<ScriptServer>(
        new ScriptServer(applicationName, *path, target, fd, limits));
}

ScriptServer::ScriptServer(std::string name, std::string path, ScriptTarget& target, int listenFd,
                           ScriptServerLimits limits)
    : name_(std::move(name)), path_(std::move(path)), target_(target), limits_(limits),
      vocabulary_(target.scriptVocabulary()), listenFd_(listenFd),
      wakeFd_(::eventfd(0, EFD_CLOEXEC)), alive_(std::make_shared<std::atomic<bool>>(true)) {
    struct stat st {};
    if (::stat(path_.c_str(), &st) == 0) {
        socketInode_ = st.st_ino;
    }
    {
        std::lock_guard lock(gLocalMutex);
        gLocalTargets[name_] = &target_;
    }
    acceptThread_ = std::thread([this] { acceptLoop(); });
}

ScriptServer::~ScriptServer() {
    stop();
}

ScriptTarget* ScriptServer::localTarget(const std::string& applicationName) {
    std::lock_guard lock(gLocalMutex);
    auto it = gLocalTargets.find(applicationName);
    return it == gLocalTargets.end() ? nullptr : it->second;
}

bool ScriptServer::publish(std::string* problem) {
    const std::string lock = ScriptSocketLockPath(name_);
    if (lock.empty()) {
        *problem = "no private folder could be made in " + Foundation::Folders::cachesFolder();
        return false;
    }
    int error = 0;
    published_ = Foundation::ProcessLock::tryLock(lock, &error);
    if (!published_) {
        *problem = error == EWOULDBLOCK ? name_ + " publishes a socket of another process."
                                        : lock + ": " + std::strerror(error);
        return false;
    }
    if (!published_->writeText(path_)) {
        published_.reset();
        *problem = "cannot write " + lock;
        return false;
    }
    return true;
}

void ScriptServer::stop() {
    if (stopping_.exchange(true)) {
        return;
    }
    if (published_) {
        published_->writeText(""); // clients stop looking here at once
        published_.reset();
    }
    alive_->store(false); // requests still queued on the main loop find the target gone
    {
        std::lock_guard lock(gLocalMutex);
        auto it = gLocalTargets.find(name_);
        if (it != gLocalTargets.end() && it->second == &target_) {
            gLocalTargets.erase(it);
        }
    }
    std::uint64_t one = 1;
    if (::write(wakeFd_, &one, sizeof one) < 0) {
        // The accept thread also wakes on the listening socket's shutdown below.
    }
    ::shutdown(listenFd_, SHUT_RDWR);
    {
        // Connections waiting for this very thread give up now rather than at their time-out.
        std::lock_guard lock(mutex_);
        for (const std::weak_ptr<Pending>& weak : pending_) {
            if (std::shared_ptr<Pending> p = weak.lock()) {
                std::lock_guard pendingLock(p->mutex);
                p->finished.notify_all();
            }
        }
    }
    if (acceptThread_.joinable()) {
        acceptThread_.join();
    }
    reap(true);
    struct stat st {};
    if (::stat(path_.c_str(), &st) == 0 && st.st_ino == socketInode_) {
        ::unlink(path_.c_str()); // only our own socket, never a successor's
    }
    ::close(listenFd_);
    ::close(wakeFd_);
}

void ScriptServer::reap(bool all) {
    std::list<Connection> finished;
    {
        std::lock_guard lock(mutex_);
        for (auto it = connections_.begin(); it != connections_.end();) {
            auto next = std::next(it);
            if (all) {
                ::shutdown(it->fd, SHUT_RDWR);
            }
            if (all || it->done.load()) {
                finished.splice(finished.end(), connections_, it);
            }
            it = next;
        }
    }
    for (Connection& c : finished) {
        if (c.thread.joinable()) {
            c.thread.join();
        }
        ::close(c.fd);
    }
}

void ScriptServer::acceptLoop() {
    while (!stopping_.load()) {
        pollfd fds[2] = {{listenFd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        if (stopping_.load() || (fds[1].revents & POLLIN)) {
            return;
        }
        int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        reap(false);
        std::lock_guard lock(mutex_);
        if (!sameUser(fd)) {
            ::close(fd); // another user: refused unanswered
            continue;
        }
        if (liveConnections() >= limits_.maxConnections && !closeLongestWaiting()) {
            refuseBusy(fd, name_);
            ::close(fd);
            continue;
        }
        Connection& c = connections_.emplace_back();
        c.fd = fd;
        c.since.store(steadyNanoseconds());
        c.thread = std::thread([this, &c] { serve(c); });
    }
}

std::size_t ScriptServer::liveConnections() const {
    std::size_t live = 0;
    for (const Connection& c : connections_) {
        live += c.state.load() != Closing && !c.done.load() ? 1 : 0;
    }
    return live;
}

// Closes the connection that has waited longest, for its next request (idle) or for the rest of
// one it began (reading), when one has waited long enough; its thread ends and is reaped later.
bool ScriptServer::closeLongestWaiting() {
    const std::int64_t now = steadyNanoseconds();
    auto waitedEnough = [&](const Connection& c, int state) {
        const int bound = state == Idle ? limits_.minIdleToCloseMilliseconds
                                        : limits_.partialMessageMilliseconds;
        return c.since.load() <= now - std::int64_t(bound) * 1000000;
    };
    for (;;) {
        Connection* longest = nullptr;
        int longestState = Idle;
        for (Connection& c : connections_) {
            const int state = c.state.load();
            if ((state == Idle || state == Reading) && !c.done.load() && waitedEnough(c, state) &&
                (!longest || c.since.load() < longest->since.load())) {
                longest = &c;
                longestState = state;
            }
        }
        if (!longest) {
            return false;
        }
        if (longest->state.compare_exchange_strong(longestState, Closing)) {
            ::shutdown(longest->fd, SHUT_RDWR);
            return true;
        }
        // It moved on meanwhile (a request came whole, or one began): look again.
    }
}

void ScriptServer::serve(Connection& connection) {
    const bool limited = limitMessageTime(connection.fd);
    // Between requests the connection is Idle, and Reading while a request comes in: either
    // may be closed to make room. A request is served only when it turns Busy, once whole.
    auto moveTo = [&connection](int from, int to) {
        connection.since.store(steadyNanoseconds());
        return connection.state.compare_exchange_strong(from, to);
    };
    while (limited && !stopping_.load() &&
           messageArrives(connection.fd, limits_.idleMilliseconds) && moveTo(Idle, Reading)) {
        std::optional<ScriptBytes> message = ScriptReadMessage(connection.fd);
        if (!message || !moveTo(Reading, Busy)) {
            break;
        }
        std::optional<ScriptRequest> request = ScriptDecodeRequest(*message, &stopping_);
        if (!request) {
            break; // a damaged message ends the conversation
        }
        ScriptBytes answer;
        if (request->kind == ScriptRequest::Kind::Vocabulary) {
            answer = ScriptEncodeVocabulary(vocabulary_);
        } else {
            answer = ScriptEncodeReply(onMainThread(*request));
            if (answer.size() > kMaxScriptMessage) {
                answer = ScriptEncodeReply(
                    ScriptReply::failure(errOSASystemError, "The result is too large to send."));
            }
        }
        if (!ScriptWriteMessage(connection.fd, answer)) {
            break;
        }
        moveTo(Busy, Idle);
    }
    ::shutdown(connection.fd, SHUT_RDWR); // the peer sees the end now; the socket closes at reaping
    connection.done.store(true);
}

ScriptReply ScriptServer::onMainThread(const ScriptRequest& request) {
    auto pending = std::make_shared<Pending>();
    {
        std::lock_guard lock(mutex_);
        pending_.remove_if([](const std::weak_ptr<Pending>& p) { return p.expired(); });
        pending_.push_back(pending);
    }
    std::shared_ptr<std::atomic<bool>> alive = alive_;
    ScriptTarget* target = &target_;
    Foundation::RunLoop::main().perform(
        [pending, alive, target, request] {
            {
                std::lock_guard lock(pending->mutex);
                if (pending->abandoned) {
                    return;
                }
                pending->started = true;
            }
            ScriptReply reply =
                alive->load() ? handle(*target, request) : ScriptReply::failure(procNotFound);
            std::lock_guard lock(pending->mutex);
            pending->reply = std::move(reply);
            pending->done = true;
            pending->finished.notify_all();
        },
        false);
    std::uint32_t timeout = std::min(request.timeoutMilliseconds, kMaxTimeoutMilliseconds);
    auto answered = [&] { return pending->done || stopping_.load(); };
    std::unique_lock lock(pending->mutex);
    pending->finished.wait_for(lock, std::chrono::milliseconds(timeout), answered);
    if (pending->started) {
        // Running already: its answer comes when it ends, however late. A handler that stops
        // this server (a quit) ran; its connection closes without the answer.
        pending->finished.wait(lock, answered);
        return pending->done ? pending->reply : ScriptReply::noValue();
    }
    if (!pending->done) {
        pending->abandoned = true;
        return ScriptReply::failure(stopping_.load() ? procNotFound : errAETimeout);
    }
    return pending->reply;
}
