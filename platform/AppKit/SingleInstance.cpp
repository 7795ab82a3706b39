#include "AppKit/SingleInstance.h"

#include "AppKit/InstanceMessage.h"
#include "Foundation/Folders.h"
#include "Foundation/Log.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <cerrno>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace AppKit {

namespace {

constexpr int kConnectMs = 2000;

// A folder that only the user can enter: it exists (or is made) with mode 0700 and the user's
// uid, and is no symbolic link.
bool privateFolder(const std::string& path, bool create) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        if (!create || errno != ENOENT || ::mkdir(path.c_str(), 0700) != 0 ||
            ::lstat(path.c_str(), &st) != 0) {
            return false;
        }
    }
    return S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 077) == 0;
}

std::string runtimeFolder(const std::string& identifier) {
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && runtime[0] == '/') {
        if (privateFolder(runtime, false)) {
            return runtime;
        }
    }
    std::string fallback = Foundation::Folders::temporaryFolder() + "/" + identifier + "-" +
                           std::to_string(::getuid());
    return privateFolder(fallback, true) ? fallback : std::string();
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
    }
}

std::string SingleInstance::socketPath() const {
    std::string folder = runtimeFolder(identifier_);
    return folder.empty() ? std::string() : folder + "/" + identifier_ + ".instance";
}

SingleInstance::Result SingleInstance::claim(const std::vector<std::string>& files,
                                             FilesHandler onFiles) {
    std::string path = socketPath();
    if (path.empty()) {
        return Result::Failed;
    }
    QString name = QString::fromStdString(path);
    QLocalSocket client;
    client.connectToServer(name);
    if (client.waitForConnected(kConnectMs) &&
        peerUid(int(client.socketDescriptor())) == long(::getuid())) {
        auto message = InstanceMessage::encode(files);
        if (!message) {
            message = InstanceMessage::encode({});
        }
        client.write(message->data(), qint64(message->size()));
        client.waitForBytesWritten(kConnectMs);
        client.disconnectFromServer();
        if (client.state() != QLocalSocket::UnconnectedState) {
            client.waitForDisconnected(kConnectMs);
        }
        return Result::HandedOver;
    }
    // Nobody answers: whatever socket file is there is stale.
    QLocalServer::removeServer(name);
    server_ = std::make_unique<QLocalServer>();
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(name)) {
        Foundation::log("cannot listen for other starts: " + server_->errorString().toStdString());
        server_.reset();
        return Result::Failed;
    }
    onFiles_ = std::move(onFiles);
    QObject::connect(server_.get(), &QLocalServer::newConnection, server_.get(),
                     [this] { accept(); });
    return Result::Primary;
}

void SingleInstance::accept() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        if (peerUid(int(socket->socketDescriptor())) != long(::getuid())) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        auto buffer = std::make_shared<std::string>();
        QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket, buffer] {
            QByteArray bytes = socket->readAll();
            if (buffer->size() + std::size_t(bytes.size()) > InstanceMessage::kMaxMessageBytes) {
                buffer->clear();
                socket->abort();
                return;
            }
            buffer->append(bytes.constData(), std::size_t(bytes.size()));
        });
        QObject::connect(socket, &QLocalSocket::disconnected, socket, [this, socket, buffer] {
            buffer->append(socket->readAll().toStdString());
            if (auto paths = InstanceMessage::decode(*buffer); paths && onFiles_) {
                onFiles_(*paths);
            }
            socket->deleteLater();
        });
    }
}

} // namespace AppKit
