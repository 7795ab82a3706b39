#pragma once
// One running instance per user and identifier. The first start listens on a local socket in
// the user's runtime folder ($XDG_RUNTIME_DIR when it is the user's own and closed to others,
// else a folder of the user's, mode 0700, in the temporary folder); a later start connects,
// hands over its file arguments and is told to exit. Connections from other users are refused.
// Main thread.

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QLocalServer;
class QLocalSocket;

namespace AppKit {

class SingleInstance {
public:
    enum class Result { Primary, HandedOver, Failed };
    using FilesHandler = std::function<void(const std::vector<std::string>&)>;

    explicit SingleInstance(std::string identifier);
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // Hands files to a running instance (HandedOver), or becomes the running instance and
    // calls onFiles with what later starts hand over (Primary). Failed: no socket could be
    // made; the application runs on, alone.
    Result claim(const std::vector<std::string>& files, FilesHandler onFiles);

    // Where the socket lives; empty when no safe folder could be had.
    std::string socketPath() const;

private:
    void accept();

    std::string identifier_;
    std::unique_ptr<QLocalServer> server_;
    FilesHandler onFiles_;
};

// The uid of the process at the other end of a connected local socket; -1 when unknown.
long peerUid(int socketDescriptor);

} // namespace AppKit
