#pragma once
// One running instance per user, home and identifier. The claim is a lock on a file in a folder
// of the user's home that only the user can enter ($XDG_CACHE_HOME or ~/.cache, then the
// identifier, mode 0700), so every start of the user in that home finds it, whatever its
// environment, and nobody else can take its place. The holder listens on a local socket (in
// $XDG_RUNTIME_DIR when that is the user's own and closed to others, else beside the lock, else,
// where that path is too long for a socket, in a new folder of a random name in the temporary
// folder) and writes the socket's path into the lock file; a later start finds the lock taken,
// connects, hands over its file arguments and is told to exit. Connections from other users are
// refused; the socket serves a bounded number of connections at a time, each for a short while.
// Main thread.

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QLocalServer;
class QLocalSocket;

namespace Foundation {
class ProcessLock;
}

namespace AppKit {

class SingleInstance {
public:
    // HandedOver: a running instance took the files. Failed: the claim could be neither made
    // nor handed to its holder (no private folder, a holder that does not answer).
    enum class Result { Primary, HandedOver, Failed };
    using FilesHandler = std::function<void(const std::vector<std::string>&)>;

    // Connections served at once; one more is closed at once.
    static constexpr int kMaxConnections = 16;
    // How long one connection may take to send its message.
    static constexpr int kConnectionMs = 2000;

    explicit SingleInstance(std::string identifier);
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // Hands files to the running instance (HandedOver), or becomes the running instance and
    // calls onFiles with what later starts hand over (Primary).
    Result claim(const std::vector<std::string>& files, FilesHandler onFiles);

    // The folder of the lock; empty when no private folder could be had.
    std::string lockFolder() const;
    // Where this instance listens; empty unless it is the primary.
    std::string socketPath() const { return socketPath_; }
    // Why the last claim failed, for the user.
    const std::string& failure() const { return failure_; }

private:
    bool listen(const std::string& folder);
    bool handOver(const std::string& lockPath, const std::vector<std::string>& files);
    void accept();
    void connectionEnded();

    std::string identifier_;
    std::unique_ptr<Foundation::ProcessLock> lock_;
    std::unique_ptr<QLocalServer> server_;
    std::string socketPath_;
    std::string madeFolder_; // the socket's own folder, when it needed one
    std::string failure_;
    FilesHandler onFiles_;
    int connections_ = 0;
};

// The uid of the process at the other end of a connected local socket; -1 when unknown.
long peerUid(int socketDescriptor);

} // namespace AppKit
