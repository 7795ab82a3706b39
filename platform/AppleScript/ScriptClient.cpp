#include "AppleScript/ScriptClient.h"

#include "AppleScript/ScriptLauncher.h"

#include "AppleScript/ScriptServer.h"
#include "AppleScript/ScriptSocketPath.h"
#include "AppleScript/ScriptWire.h"
#include "Foundation/RunLoop.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Time beyond the server's own time-out that a client waits before it gives up itself.
constexpr double kReplyGrace = 5.0;

ScriptError notRunning(const std::string& name) {
    return {procNotFound, "Application \"" + name + "\" isn't running.", 0};
}

bool serverIsSameUser(int fd) {
    ucred peer{};
    socklen_t size = sizeof peer;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == ::geteuid();
}

// False when the limit could not be set: a reply that never came would then wait for ever.
bool setReceiveTimeout(int fd, double seconds) {
    timeval tv{};
    tv.tv_sec = time_t(seconds);
    tv.tv_usec = suseconds_t((seconds - double(tv.tv_sec)) * 1e6);
    return ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) == 0;
}

constexpr int kNotAnswered = -1;
constexpr int kSocketFailed = -2;

// A connection to a server of this user at path; kNotAnswered when none answers there,
// kSocketFailed (errno set) when no socket could be made.
int connectTo(const std::string& path) {
    if (path.size() >= sizeof(sockaddr_un{}.sun_path)) {
        return kNotAnswered;
    }
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return kSocketFailed;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        !serverIsSameUser(fd)) {
        ::close(fd);
        return kNotAnswered;
    }
    return fd;
}

} // namespace

std::unique_ptr<ScriptConnection> ScriptConnection::open(const std::string& applicationName,
                                                         double timeoutSeconds,
                                                         ScriptError* error) {
    std::unique_ptr<ScriptConnection> connection(
        new ScriptConnection(applicationName, timeoutSeconds));
    if (!connection->connect(error)) {
        return nullptr;
    }
    return connection;
}

bool ScriptConnection::connect(ScriptError* error) {
    auto fail = [&](ScriptError e) {
        if (error) {
            *error = std::move(e);
        }
        return false;
    };
    // The socket of this environment first; a server started where the runtime or temporary
    // folder differs is found where it published its socket for the user's home.
    int fd = -1;
    for (const std::optional<std::string>& path :
         {ScriptSocketPath(name_, false, nullptr), PublishedScriptSocketPath(name_)}) {
        if (fd < 0 && path) {
            fd = connectTo(*path);
        }
        if (fd == kSocketFailed) {
            return fail({errOSASystemError, std::strerror(errno), 0});
        }
    }
    if (fd < 0) {
        return fail(notRunning(name_));
    }
    if (!setReceiveTimeout(fd, std::max(timeout_, 0.0) + kReplyGrace)) {
        const int error = errno;
        ::close(fd);
        return fail({errOSASystemError, std::strerror(error), 0});
    }
    ScriptRequest request;
    request.kind = ScriptRequest::Kind::Vocabulary;
    request.timeoutMilliseconds = timeoutMilliseconds();
    std::optional<ScriptBytes> answer;
    // A server that turns the connection away answers and closes before it reads the request,
    // so the request may fail to go out: its answer is read all the same.
    (void)ScriptWriteMessage(fd, ScriptEncodeRequest(request));
    answer = ScriptReadMessage(fd);
    std::optional<ScriptVocabulary> vocabulary;
    std::optional<ScriptReply> refusal;
    if (answer) {
        vocabulary = ScriptDecodeVocabulary(*answer);
        refusal = vocabulary ? std::nullopt : ScriptDecodeReply(*answer);
    }
    if (!vocabulary) {
        ::close(fd);
        if (refusal && !refusal->ok()) {
            return fail({refusal->error, refusal->message, 0}); // running, but turned us away
        }
        return fail(notRunning(name_)); // closed unanswered: not ours to talk to
    }
    if (fd_ >= 0) {
        ::close(fd_);
    }
    fd_ = fd;
    vocabulary_ = std::move(*vocabulary);
    return true;
}

// The application closes a connection that stays idle between requests (never one in the
// middle of a request): a kept connection found closed is opened again before the next one.
bool ScriptConnection::closedByPeer() const {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, 0) != 1) {
        return false;
    }
    std::uint8_t byte;
    return (p.revents & (POLLHUP | POLLERR)) != 0 ||
           ::recv(fd_, &byte, 1, MSG_PEEK | MSG_DONTWAIT) <= 0;
}

ScriptConnection::~ScriptConnection() {
    ::close(fd_);
}

std::uint32_t ScriptConnection::timeoutMilliseconds() const {
    double ms = std::ceil(std::max(timeout_, 0.0) * 1000.0);
    return ms >= 4294967295.0 ? 4294967295u : std::uint32_t(ms);
}

ScriptReply ScriptConnection::exchange(const ScriptRequest& request) {
    ScriptError error;
    if (closedByPeer() && !connect(&error)) {
        return ScriptReply::failure(error.number, error.message);
    }
    if (!ScriptWriteMessage(fd_, ScriptEncodeRequest(request))) {
        return ScriptReply::failure(connectionInvalid, "Connection is invalid.");
    }
    errno = 0;
    std::optional<ScriptBytes> answer = ScriptReadMessage(fd_);
    if (!answer) {
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            return ScriptReply::failure(errAETimeout);
        }
        return ScriptReply::failure(connectionInvalid, "Connection is invalid.");
    }
    std::optional<ScriptReply> reply = ScriptDecodeReply(*answer);
    return reply ? *reply
                 : ScriptReply::failure(connectionInvalid, "The application's reply is damaged.");
}

ScriptReply ScriptConnection::getProperty(FourCharCode property) {
    ScriptRequest request;
    request.kind = ScriptRequest::Kind::Get;
    request.timeoutMilliseconds = timeoutMilliseconds();
    request.property = property;
    return exchange(request);
}

ScriptReply ScriptConnection::setProperty(FourCharCode property,
                                          const NSAppleEventDescriptor& value) {
    ScriptRequest request;
    request.kind = ScriptRequest::Kind::Set;
    request.timeoutMilliseconds = timeoutMilliseconds();
    request.property = property;
    request.value = value;
    return exchange(request);
}

ScriptReply ScriptConnection::handleCommand(AEEventClass eventClass, AEEventID eventID,
                                            const std::optional<NSAppleEventDescriptor>& direct) {
    ScriptRequest request;
    request.kind = ScriptRequest::Kind::Command;
    request.timeoutMilliseconds = timeoutMilliseconds();
    request.eventClass = eventClass;
    request.eventID = eventID;
    request.value = direct;
    return exchange(request);
}

std::unique_ptr<ScriptConnection>
ScriptClientEnvironment::waitForLaunchedApplication(const std::string& name, ScriptError* error) {
    // A started application answers once its script socket listens.
    for (int attempt = 0; attempt < kLaunchWaitSteps; ++attempt) {
        ::usleep(kLaunchWaitStepMicroseconds);
        if (auto connection = ScriptConnection::open(name, timeout_, error)) {
            return connection;
        }
    }
    return nullptr;
}

ScriptTarget* ScriptClientEnvironment::targetForApplication(const std::string& name,
                                                            ScriptError* error) {
    if (Foundation::RunLoop::isMainThread()) {
        if (ScriptTarget* local = ScriptServer::localTarget(name)) {
            return local; // waiting for our own main thread would never end
        }
    }
    auto it = connections_.find(name);
    if (it != connections_.end()) {
        return it->second.get();
    }
    std::unique_ptr<ScriptConnection> connection = ScriptConnection::open(name, timeout_, error);
    if (!connection && error != nullptr && error->number == procNotFound &&
        ScriptLaunchApplication(name)) {
        connection = waitForLaunchedApplication(name, error);
    }
    if (!connection) {
        return nullptr;
    }
    return connections_.emplace(name, std::move(connection)).first->second.get();
}
