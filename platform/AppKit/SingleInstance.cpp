#include "AppKit/SingleInstance.h"

#include "AppKit/InstanceMessage.h"
#include "Foundation/Folders.h"
#include "Foundation/Log.h"
#include "Foundation/ProcessLock.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace AppKit {

namespace {

// How long a start goes on trying to reach a running instance that holds the claim (it may be
// starting up itself, or busy with other connections).
constexpr auto kReachFor = std::chrono::seconds(5);
constexpr auto kRetryEvery = std::chrono::milliseconds(50);
constexpr int kConnectMs = 1000;
constexpr std::size_t kMaxSocketPathBytes = sizeof(sockaddr_un::sun_path) - 1;

bool isPrivateRuntimeFolder(const char* path) {
    struct stat st {};
    return path != nullptr && path[0] == '/' && ::lstat(path, &st) == 0 && S_ISDIR(st.st_mode) &&
           st.st_uid == ::getuid() && (st.st_mode & 077) == 0;
}

// A name of its own for each lock folder (each home), so that two homes of one user never
// meet in one runtime folder. FNV-1a: the same in every build.
std::string socketName(const std::string& identifier, const std::string& lockFolder) {
    std::uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : lockFolder) {
        hash = (hash ^ c) * 1099511628211ull;
    }
    char hex[9];
    std::snprintf(hex, sizeof hex, "%08llx", static_cast<unsigned long long>(hash >> 32));
    return identifier + "-" + hex + ".instance";
}

// What the connection holds, read without asking a device that is closed already (which only
// warns on the console, once for every such read of a flood).
QByteArray takeAvailable(QLocalSocket* socket) {
    const qint64 available = socket->isReadable() ? socket->bytesAvailable() : 0;
    return available > 0 ? socket->read(available) : QByteArray();
}

} // namespace

long peerUid(int fd) {
    struct ucred cred {};
    socklen_t size = sizeof cred;
    if (fd < 0 || ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &size) != 0) {
        return -1;
    }
    return long(cred.uid);
}

SingleInstance::SingleInstance(std::string identifier) : identifier_(std::move(identifier)) {}

SingleInstance::~SingleInstance() {
    if (server_) {
        server_->close();
        server_.reset();
        ::unlink(socketPath_.c_str());
    }
    if (!madeFolder_.empty()) {
        ::rmdir(madeFolder_.c_str());
    }
}

std::string SingleInstance::lockFolder() const {
    const std::string folder = Foundation::Folders::cachesFolder() + "/" + identifier_;
    return Foundation::makePrivateFolder(folder) ? folder : std::string();
}

SingleInstance::Result SingleInstance::claim(const std::vector<std::string>& files,
                                             FilesHandler onFiles) {
    failure_.clear();
    const std::string folder = lockFolder();
    if (folder.empty()) {
        failure_ = "no folder of its own could be made in " + Foundation::Folders::cachesFolder();
        return Result::Failed;
    }
    const std::string lockPath = folder + "/" + identifier_ + ".lock";
    const auto giveUp = std::chrono::steady_clock::now() + kReachFor;
    for (;;) {
        int error = 0;
        lock_ = Foundation::ProcessLock::tryLock(lockPath, &error);
        if (lock_) {
            // The claim is this process's now; a start that cannot reach it says so and ends.
            if (!listen(folder)) {
                Foundation::log("cannot listen for other starts: " + failure_);
            }
            onFiles_ = std::move(onFiles);
            return Result::Primary;
        }
        if (error != EWOULDBLOCK) {
            failure_ = lockPath + ": " + std::strerror(error);
            return Result::Failed;
        }
        if (handOver(lockPath, files)) {
            return Result::HandedOver;
        }
        if (std::chrono::steady_clock::now() >= giveUp) {
            failure_ = "another copy runs for this user and home but does not answer";
            return Result::Failed;
        }
        std::this_thread::sleep_for(kRetryEvery);
    }
}

bool SingleInstance::listen(const std::string& folder) {
    // Until this process listens, the lock names no socket: an earlier holder's is gone.
    lock_->writeText("");
    // The runtime folder where there is one; else beside the lock; else, where that path is
    // too long for a socket, a new folder of a random name in the temporary folder.
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::string path;
    if (isPrivateRuntimeFolder(runtime)) {
        path = std::string(runtime) + "/" + socketName(identifier_, folder);
    }
    if (path.empty() || path.size() > kMaxSocketPathBytes) {
        path = folder + "/instance.sock";
    }
    if (path.size() > kMaxSocketPathBytes) {
        std::string made = Foundation::Folders::temporaryFolder() + "/sonarel-instance-XXXXXX";
        if (::mkdtemp(made.data()) == nullptr) { // mode 0700
            failure_ = std::string("cannot make a folder for the socket: ") + std::strerror(errno);
            return false;
        }
        madeFolder_ = made;
        path = made + "/instance.sock";
    }
    // Holding the lock, whatever socket file is there is a left-over of an earlier holder.
    QLocalServer::removeServer(QString::fromStdString(path));
    server_ = std::make_unique<QLocalServer>();
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(QString::fromStdString(path))) {
        failure_ = server_->errorString().toStdString();
        server_.reset();
        return false;
    }
    socketPath_ = path;
    if (!lock_->writeText(path)) {
        failure_ = "cannot write " + lock_->path();
        return false;
    }
    QObject::connect(server_.get(), &QLocalServer::newConnection, server_.get(),
                     [this] { accept(); });
    return true;
}

bool SingleInstance::handOver(const std::string& lockPath, const std::vector<std::string>& files) {
    auto path = Foundation::ProcessLock::readText(lockPath, kMaxSocketPathBytes);
    if (!path || path->empty() || (*path)[0] != '/') {
        return false; // the holder is still starting
    }
    QLocalSocket client;
    client.connectToServer(QString::fromStdString(*path));
    if (!client.waitForConnected(kConnectMs) ||
        peerUid(int(client.socketDescriptor())) != long(::getuid())) {
        return false;
    }
    auto message = InstanceMessage::encode(files);
    if (!message) {
        message = InstanceMessage::encode({});
    }
    client.write(message->data(), qint64(message->size()));
    while (client.bytesToWrite() > 0) {
        if (!client.waitForBytesWritten(kConnectMs)) {
            return false;
        }
    }
    client.disconnectFromServer();
    if (client.state() != QLocalSocket::UnconnectedState) {
        client.waitForDisconnected(kConnectMs);
    }
    return true;
}

void SingleInstance::accept() {
    // Every connection is taken at once, so none waits unseen; beyond the bound it is closed.
    while (QLocalSocket* socket = server_ ? server_->nextPendingConnection() : nullptr) {
        if (connections_ >= kMaxConnections ||
            peerUid(int(socket->socketDescriptor())) != long(::getuid())) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        ++connections_;
        QObject::connect(socket, &QObject::destroyed, server_.get(), [this] { connectionEnded(); });
        // A connection that sends nothing, or too slowly, makes room for the next.
        auto buffer = std::make_shared<std::string>();
        QTimer::singleShot(kConnectionMs, socket, [socket, buffer] {
            buffer->clear();
            socket->abort();
            socket->deleteLater();
        });
        auto take = [socket, buffer] {
            QByteArray bytes = takeAvailable(socket);
            if (buffer->size() + std::size_t(bytes.size()) > InstanceMessage::kMaxMessageBytes) {
                buffer->clear();
                socket->abort();
                socket->deleteLater();
                return;
            }
            buffer->append(bytes.constData(), std::size_t(bytes.size()));
        };
        auto finish = [this, socket, buffer] {
            buffer->append(takeAvailable(socket).toStdString());
            if (auto paths = InstanceMessage::decode(*buffer); paths && onFiles_) {
                onFiles_(*paths);
            }
            buffer->clear();
            socket->deleteLater();
        };
        QObject::connect(socket, &QLocalSocket::readyRead, socket, take);
        QObject::connect(socket, &QLocalSocket::disconnected, socket, finish);
        // A connection that waited to be served may have sent its message and closed already.
        take();
        if (socket->state() == QLocalSocket::UnconnectedState) {
            finish();
        }
    }
}

void SingleInstance::connectionEnded() {
    --connections_;
}

} // namespace AppKit
