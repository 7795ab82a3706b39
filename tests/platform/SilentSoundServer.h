#pragma once
// A sound server that accepts every connection and never answers: a Unix socket in a folder of
// its own, named by PULSE_SERVER while the object lives. Accepted connections stay open.

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class SilentSoundServer {
public:
    SilentSoundServer() {
        char dir[] = "/tmp/sonarel-silent-XXXXXX";
        if (mkdtemp(dir) == nullptr)
            return;
        mFolder = dir;
        mPath = mFolder + "/native";
        mListener = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, mPath.c_str(), sizeof address.sun_path - 1);
        if (mListener < 0 ||
            bind(mListener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            listen(mListener, 8) != 0)
            return;
        if (const char* old = std::getenv("PULSE_SERVER"))
            mOldServer = old;
        setenv("PULSE_SERVER", ("unix:" + mPath).c_str(), 1);
        mAccepter = std::thread([this] { accept(); });
    }
    ~SilentSoundServer() {
        mQuit = true;
        if (mAccepter.joinable())
            mAccepter.join();
        for (int connection : mConnections)
            close(connection);
        if (mListener >= 0)
            close(mListener);
        unlink(mPath.c_str());
        rmdir(mFolder.c_str());
        if (mOldServer)
            setenv("PULSE_SERVER", mOldServer->c_str(), 1);
        else
            unsetenv("PULSE_SERVER");
    }
    SilentSoundServer(const SilentSoundServer&) = delete;
    SilentSoundServer& operator=(const SilentSoundServer&) = delete;

    bool listening() const { return mAccepter.joinable(); }

private:
    void accept() {
        while (!mQuit) {
            pollfd ready{mListener, POLLIN, 0};
            if (poll(&ready, 1, 50) > 0) {
                const int connection = ::accept(mListener, nullptr, nullptr);
                if (connection >= 0)
                    mConnections.push_back(connection); // read by nobody, answered never
            }
        }
    }

    std::string mFolder;
    std::string mPath;
    int mListener = -1;
    std::optional<std::string> mOldServer;
    std::atomic<bool> mQuit{false};
    std::vector<int> mConnections; // the accepting thread's until it has ended
    std::thread mAccepter;
};
