#pragma once
// A tracker server for the session tests, written from the message tables alone: it reads
// requests on a loopback UDP socket (plain text or one zlib stream per datagram) or on one TCP
// connection (2-byte big-endian length, then a segment of a deflate stream ended by a sync
// flush), and answers whatever the test tells it to, so drops, delays and duplicates are the
// test's script. Further sockets on 127.0.0.2 and 127.0.0.3 stand for the probe address and
// another host. Loopback only.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

// Passes of the client's idle loop are quick, and its sockets are served by the notifier
// thread: on a loaded machine the passes can run out before that thread has delivered what
// came. A wait for something expected therefore goes on after its passes, pausing briefly
// between passes, until this long has gone by since it began.
class TrackerPatience {
public:
    // True while the wait may make another pass; sleeps a little once the passes are spent.
    bool another(int pass, int passes) {
        if (pass < passes) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= mDeadline) {
            return false;
        }
        // Poll the socket until the deadline.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return true;
    }

private:
    std::chrono::steady_clock::time_point mDeadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(10);
};

class FakeTracker {
public:
    static constexpr unsigned kLoopback = 0x7F000001;
    static constexpr unsigned kProbeHost = 0x7F000002;
    static constexpr unsigned kOtherHost = 0x7F000003;

    explicit FakeTracker(bool tcp = false, unsigned host = kLoopback) : mTcp(tcp) {
        mSocket = Bound(tcp ? SOCK_STREAM : SOCK_DGRAM, host, 0);
        port = PortOf(mSocket);
    }
    ~FakeTracker() {
        mProbes.push_back(mSocket);
        mProbes.push_back(mConnection);
        for (int fd : mProbes) {
            if (fd >= 0) {
                close(fd);
            }
        }
        if (mDeflateReady) {
            deflateEnd(&mDeflate);
        }
        if (mInflateReady) {
            inflateEnd(&mInflate);
        }
    }
    FakeTracker(const FakeTracker&) = delete;
    FakeTracker& operator=(const FakeTracker&) = delete;

    // The next request as text, or empty when none came while pump ran its passes and the
    // patience after them.
    std::string next(const std::function<void()>& pump, int passes = 400) {
        TrackerPatience patience;
        for (int pass = 0; patience.another(pass, passes); ++pass) {
            if (!mTexts.empty()) {
                std::string text = mTexts.front();
                mTexts.erase(mTexts.begin());
                return text;
            }
            readAvailable();
            if (mTexts.empty()) {
                pump();
            }
        }
        return {};
    }
    // Every request that has come, after a few passes of pump.
    std::vector<std::string> drain(const std::function<void()>& pump, int passes = 30) {
        for (int pass = 0; pass < passes; ++pass) {
            pump();
            readAvailable();
        }
        std::vector<std::string> all;
        all.swap(mTexts);
        return all;
    }

    // Sends text (plain, or zlib-compressed on UDP) to the client's last address, from the
    // server's socket or from a socket of another host or port.
    void send(const std::string& text, bool compressed = false) {
        if (mTcp) {
            sendFrame(text);
            return;
        }
        std::string bytes = compressed ? Compress(text) : text;
        sendto(mSocket, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&mClient),
               sizeof mClient);
    }
    void sendFrom(unsigned host, const std::string& text) {
        int fd = Bound(SOCK_DGRAM, host, 0);
        sendto(fd, text.data(), text.size(), 0, reinterpret_cast<sockaddr*>(&mClient),
               sizeof mClient);
        close(fd);
    }
    // Sends from the given host and port (the probe address, say).
    void sendFromPort(unsigned host, int fromPort, const std::string& text) {
        int fd = Bound(SOCK_DGRAM, host, fromPort);
        sendto(fd, text.data(), text.size(), 0, reinterpret_cast<sockaddr*>(&mClient),
               sizeof mClient);
        close(fd);
    }
    // Sends to another port of the client's host, from the server's socket or from host:fromPort.
    void sendToPort(int toPort, const std::string& text, unsigned host = kLoopback,
                    int fromPort = -1) {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(kLoopback);
        to.sin_port = htons(std::uint16_t(toPort));
        int fd = fromPort < 0 ? mSocket : Bound(SOCK_DGRAM, host, fromPort);
        sendto(fd, text.data(), text.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
        if (fd != mSocket) {
            close(fd);
        }
    }
    // Opens a TCP connection to a port of the client's host (a probe listener); the socket is
    // kept until the tracker goes.
    void connectTo(int toPort) {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(kLoopback);
        to.sin_port = htons(std::uint16_t(toPort));
        int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to);
        mProbes.push_back(fd);
    }
    // A port nothing is bound to right now.
    static int FreePort(int type) {
        int fd = Bound(type, kLoopback, 0);
        int port = PortOf(fd);
        close(fd);
        return port;
    }
    int clientPort() const { return ntohs(mClient.sin_port); }
    // Ends the TCP connection.
    void hangUp() {
        if (mConnection >= 0) {
            close(mConnection);
            mConnection = -1;
        }
        // A new connection starts new compression streams.
        if (mDeflateReady) {
            deflateEnd(&mDeflate);
            mDeflateReady = false;
        }
        if (mInflateReady) {
            inflateEnd(&mInflate);
            mInflateReady = false;
        }
        mPending.clear();
    }

    int port = 0;

    // The value of key in a request text (bare, or between double or single quotes).
    static std::string Field(const std::string& text, const std::string& key) {
        std::size_t at = 0;
        while ((at = text.find(key + "=", at)) != std::string::npos) {
            if (at == 0 || text[at - 1] == ' ') {
                break;
            }
            at += key.size();
        }
        if (at == std::string::npos) {
            return {};
        }
        at += key.size() + 1;
        char quote = text[at];
        if (quote == '"' || quote == '\'') {
            std::size_t end = text.find(quote, at + 1);
            return text.substr(at + 1, end - at - 1);
        }
        return text.substr(at, text.find(' ', at) - at);
    }

private:
    static int Bound(int type, unsigned host, int port) {
        int fd = socket(AF_INET, type | SOCK_NONBLOCK, 0);
        int one = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(host);
        address.sin_port = htons(std::uint16_t(port));
        bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        if (type == SOCK_STREAM) {
            listen(fd, 2);
        }
        return fd;
    }
    static int PortOf(int fd) {
        sockaddr_in address{};
        socklen_t length = sizeof address;
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        return ntohs(address.sin_port);
    }
    static std::string Compress(const std::string& text) {
        uLongf size = compressBound(uLong(text.size()));
        std::string out(size, '\0');
        compress(reinterpret_cast<Bytef*>(out.data()), &size,
                 reinterpret_cast<const Bytef*>(text.data()), uLong(text.size()));
        out.resize(size);
        return out;
    }
    static std::string Expand(const std::string& bytes) {
        std::string out(65536, '\0');
        uLongf size = uLongf(out.size());
        if (uncompress(reinterpret_cast<Bytef*>(out.data()), &size,
                       reinterpret_cast<const Bytef*>(bytes.data()), uLong(bytes.size())) != Z_OK) {
            return "<not zlib>";
        }
        out.resize(size);
        return out;
    }
    void readAvailable() {
        if (mTcp) {
            readStream();
            return;
        }
        char buffer[65536];
        for (;;) {
            socklen_t length = sizeof mClient;
            ssize_t got = recvfrom(mSocket, buffer, sizeof buffer, 0,
                                   reinterpret_cast<sockaddr*>(&mClient), &length);
            if (got < 0) {
                return;
            }
            std::string bytes(buffer, std::size_t(got));
            bool plain = bytes.size() > 5 && bytes.compare(0, 6, "TOLVAK") == 0;
            mTexts.push_back(plain ? bytes : Expand(bytes));
        }
    }
    void readStream() {
        if (mConnection < 0) {
            socklen_t length = sizeof mClient;
            mConnection =
                accept4(mSocket, reinterpret_cast<sockaddr*>(&mClient), &length, SOCK_NONBLOCK);
            if (mConnection < 0) {
                return;
            }
        }
        char buffer[8192];
        ssize_t got;
        while ((got = recv(mConnection, buffer, sizeof buffer, 0)) > 0) {
            mPending.append(buffer, std::size_t(got));
        }
        while (mPending.size() >= 2) {
            std::size_t length =
                std::size_t(std::uint8_t(mPending[0])) << 8 | std::uint8_t(mPending[1]);
            if (mPending.size() < 2 + length) {
                break;
            }
            mTexts.push_back(InflateSegment(mPending.substr(2, length)));
            mPending.erase(0, 2 + length);
        }
    }
    std::string InflateSegment(const std::string& segment) {
        if (!mInflateReady) {
            mInflate = {};
            inflateInit(&mInflate);
            mInflateReady = true;
        }
        std::string out(65536, '\0');
        mInflate.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(segment.data()));
        mInflate.avail_in = uInt(segment.size());
        mInflate.next_out = reinterpret_cast<Bytef*>(out.data());
        mInflate.avail_out = uInt(out.size());
        inflate(&mInflate, Z_SYNC_FLUSH);
        out.resize(out.size() - mInflate.avail_out);
        return out;
    }
    void sendFrame(const std::string& text) {
        if (!mDeflateReady) {
            mDeflate = {};
            deflateInit(&mDeflate, Z_DEFAULT_COMPRESSION);
            mDeflateReady = true;
        }
        std::string out(text.size() + 256, '\0');
        mDeflate.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
        mDeflate.avail_in = uInt(text.size());
        mDeflate.next_out = reinterpret_cast<Bytef*>(out.data() + 2);
        mDeflate.avail_out = uInt(out.size() - 2);
        deflate(&mDeflate, Z_SYNC_FLUSH);
        std::size_t length = out.size() - 2 - mDeflate.avail_out;
        out[0] = char(length >> 8);
        out[1] = char(length & 0xFF);
        out.resize(2 + length);
        ::send(mConnection, out.data(), out.size(), MSG_NOSIGNAL);
    }

    bool mTcp;
    int mSocket = -1;
    int mConnection = -1;
    sockaddr_in mClient{};
    std::vector<std::string> mTexts;
    std::vector<int> mProbes;
    std::string mPending;
    z_stream mDeflate{};
    z_stream mInflate{};
    bool mDeflateReady = false;
    bool mInflateReady = false;
};
