// tracker-test-server: answers "TOLVAK VERSION $PRODUCT='name'" datagrams on 127.0.0.1 from a
// script of steps, one step per request, and prints what it received.
//
//   tracker-test-server [--version TEXT] [--script STEP,STEP,...] [--limit-ms N] [--tcp]
//   tracker-test-server --tracker ...   (the full fake tracker, TrackerMode.h)
//
// Steps: answer, silence, wrong-source (the answer comes from another port), wrong-prefix,
// oversized (an answer padded beyond one 2,048-byte datagram), unasked (an answer for another
// product). Prints "UDP <port>" (and "TCP <port>") first, then "GOT <length> <text>" for each
// request. Ends when the script is used up (after a short grace for late requests) or when the
// time limit passes. With --tcp it also accepts connections whose frames are a 2-byte
// big-endian length and a piece of one deflate stream, and answers VERSION lines the same way.
#include "TrackerMode.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kMaxDatagram = 65536;
constexpr std::size_t kOversizedPad = 3000;
constexpr int kGraceMilliseconds = 300;
constexpr std::size_t kMaxFrame = 4096;
constexpr std::size_t kMaxTcpText = 64 * 1024;

struct Options {
    std::string version = "1.2.0";
    std::vector<std::string> script{"answer"};
    int limitMilliseconds = 20000;
    bool tcp = false;
};

int BoundSocket(int type) {
    int fd = BoundSocketOn(type, INADDR_LOOPBACK);
    if (fd >= 0 && type == SOCK_STREAM && listen(fd, 4) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

int PortOf(int fd) {
    return PortOfSocket(fd);
}

// The product between the single quotes of "$PRODUCT='...'", or empty.
std::string ProductOf(const std::string& request) {
    const std::string marker = "$PRODUCT='";
    std::size_t start = request.find(marker);
    if (start == std::string::npos) {
        return {};
    }
    start += marker.size();
    std::size_t end = request.find('\'', start);
    return end == std::string::npos ? std::string() : request.substr(start, end - start);
}

std::string Answer(const std::string& head, const std::string& product,
                   const std::string& version) {
    return head + " $PRODUCT=\"" + product + "\" $VERSION=\"" + version + "\" HOSTID=7 ";
}

// The reply a step calls for; empty for none. *fromOther asks for another source port.
std::string ReplyFor(const std::string& step, const std::string& product,
                     const std::string& version, bool* fromOther) {
    *fromOther = false;
    if (step == "answer") {
        return Answer("TOLVAK RESULT VERSION", product, version);
    }
    if (step == "wrong-source") {
        *fromOther = true;
        return Answer("TOLVAK RESULT VERSION", product, version);
    }
    if (step == "wrong-prefix") {
        return Answer("TOLVAK RESULT VERSIONS", product, version);
    }
    if (step == "oversized") {
        return Answer("TOLVAK RESULT VERSION", product, version) +
               "$PAD=" + std::string(kOversizedPad, 'x');
    }
    if (step == "unasked") {
        return Answer("TOLVAK RESULT VERSION", "Another Product", version);
    }
    return {};
}

bool ParseOptions(int argc, char** argv, Options* options) {
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        bool hasValue = i + 1 < argc;
        if (argument == "--version" && hasValue) {
            options->version = argv[++i];
        } else if (argument == "--script" && hasValue) {
            options->script.clear();
            std::stringstream steps(argv[++i]);
            for (std::string step; std::getline(steps, step, ',');) {
                options->script.push_back(step);
            }
        } else if (argument == "--limit-ms" && hasValue) {
            options->limitMilliseconds = std::atoi(argv[++i]);
        } else if (argument == "--tcp") {
            options->tcp = true;
        } else {
            return false;
        }
    }
    return options->limitMilliseconds > 0;
}

// One TCP client: frames in, frames out, over one deflate stream each way.
class StreamClient {
public:
    explicit StreamClient(int fd) : mFd(fd) {
        inflateInit(&mInflate);
        deflateInit(&mDeflate, Z_DEFAULT_COMPRESSION);
    }
    ~StreamClient() {
        inflateEnd(&mInflate);
        deflateEnd(&mDeflate);
        close(mFd);
    }
    StreamClient(const StreamClient&) = delete;
    StreamClient& operator=(const StreamClient&) = delete;

    int fd() const { return mFd; }

    // Reads what is there; false when the client is gone or broke the framing.
    bool readAndAnswer(const std::string& version) {
        unsigned char buffer[kMaxFrame];
        ssize_t got = recv(mFd, buffer, sizeof buffer, 0);
        if (got <= 0) {
            return false;
        }
        mInput.insert(mInput.end(), buffer, buffer + got);
        while (mInput.size() >= 2) {
            std::size_t length = (std::size_t(mInput[0]) << 8) | mInput[1];
            if (length + 2 > kMaxFrame) {
                return false;
            }
            if (mInput.size() < length + 2) {
                break;
            }
            std::string text;
            if (!inflatePiece(mInput.data() + 2, length, &text)) {
                return false;
            }
            mInput.erase(mInput.begin(), mInput.begin() + long(length + 2));
            mText += text;
            if (mText.size() > kMaxTcpText) {
                return false;
            }
            std::size_t end;
            while ((end = mText.find_first_of("\r\n")) != std::string::npos) {
                std::string line = mText.substr(0, end);
                mText.erase(0, mText.find_first_not_of("\r\n", end) == std::string::npos
                                   ? mText.size()
                                   : mText.find_first_not_of("\r\n", end));
                answerLine(line, version);
            }
            if (!mText.empty() && mText.back() == ' ') {
                // A record-built message ends with a blank and no line end.
                answerLine(mText, version);
                mText.clear();
            }
        }
        return true;
    }

private:
    bool inflatePiece(const unsigned char* data, std::size_t length, std::string* out) {
        mInflate.next_in = const_cast<unsigned char*>(data);
        mInflate.avail_in = unsigned(length);
        unsigned char chunk[kMaxFrame];
        do {
            mInflate.next_out = chunk;
            mInflate.avail_out = sizeof chunk;
            int result = inflate(&mInflate, Z_SYNC_FLUSH);
            if (result != Z_OK && result != Z_BUF_ERROR) {
                return false;
            }
            out->append(reinterpret_cast<char*>(chunk), sizeof chunk - mInflate.avail_out);
            if (out->size() > kMaxTcpText) {
                return false;
            }
        } while (mInflate.avail_in > 0 || mInflate.avail_out == 0);
        return true;
    }

    void answerLine(const std::string& line, const std::string& version) {
        std::printf("GOT-TCP %zu %s\n", line.size(), line.c_str());
        std::fflush(stdout);
        if (line.find("VERSION") == std::string::npos) {
            return;
        }
        sendFrame(Answer("RESULT VERSION", ProductOf(line), version));
    }

    void sendFrame(const std::string& text) {
        unsigned char out[kMaxFrame];
        mDeflate.next_in = reinterpret_cast<unsigned char*>(const_cast<char*>(text.data()));
        mDeflate.avail_in = unsigned(text.size());
        mDeflate.next_out = out + 2;
        mDeflate.avail_out = sizeof out - 2;
        if (deflate(&mDeflate, Z_SYNC_FLUSH) != Z_OK || mDeflate.avail_in != 0) {
            return;
        }
        std::size_t length = sizeof out - 2 - mDeflate.avail_out;
        out[0] = static_cast<unsigned char>(length >> 8);
        out[1] = static_cast<unsigned char>(length & 0xFF);
        send(mFd, out, length + 2, MSG_NOSIGNAL);
    }

    int mFd;
    z_stream mInflate{};
    z_stream mDeflate{};
    std::vector<unsigned char> mInput;
    std::string mText;
};

} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--tracker") == 0) {
        TrackerModeOptions tracker;
        if (!ParseTrackerOptions(argc, argv, 2, &tracker)) {
            std::fprintf(stderr, "usage: tracker-test-server --tracker [--version TEXT] "
                                 "[--password TEXT] [--limit-ms N] [--drop-every N] "
                                 "[--duplicate-every N] [--delay-ms N]\n");
            return 2;
        }
        return RunTracker(tracker);
    }
    Options options;
    if (!ParseOptions(argc, argv, &options)) {
        std::fprintf(stderr, "usage: tracker-test-server [--version TEXT] [--script STEPS] "
                             "[--limit-ms N] [--tcp]\n");
        return 2;
    }
    int udp = BoundSocket(SOCK_DGRAM);
    int other = BoundSocket(SOCK_DGRAM);
    int listener = options.tcp ? BoundSocket(SOCK_STREAM) : -1;
    if (udp < 0 || other < 0 || (options.tcp && listener < 0)) {
        std::perror("tracker-test-server: socket");
        return 1;
    }
    std::printf("UDP %d\n", PortOf(udp));
    if (options.tcp) {
        std::printf("TCP %d\n", PortOf(listener));
    }
    std::fflush(stdout);

    using Clock = std::chrono::steady_clock;
    auto deadline = Clock::now() + std::chrono::milliseconds(options.limitMilliseconds);
    std::size_t step = 0;
    std::vector<char> datagram(kMaxDatagram);
    StreamClient* client = nullptr;
    while (Clock::now() < deadline) {
        if (!options.tcp && step >= options.script.size()) {
            // A short grace for a late request, then the script is done.
            deadline =
                std::min(deadline, Clock::now() + std::chrono::milliseconds(kGraceMilliseconds));
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd watched[3] = {{udp, POLLIN, 0},
                             {listener, POLLIN, 0},
                             {client != nullptr ? client->fd() : -1, POLLIN, 0}};
        int ready = poll(watched, 3, int(std::max<long>(1, left.count())));
        if (ready <= 0) {
            continue;
        }
        if ((watched[0].revents & POLLIN) != 0) {
            sockaddr_in from{};
            socklen_t fromLength = sizeof from;
            ssize_t got = recvfrom(udp, datagram.data(), datagram.size(), 0,
                                   reinterpret_cast<sockaddr*>(&from), &fromLength);
            if (got >= 0) {
                std::string request(datagram.data(), std::size_t(got));
                std::printf("GOT %zd %s\n", got, request.c_str());
                std::fflush(stdout);
                std::string current =
                    step < options.script.size() ? options.script[step] : "silence";
                ++step;
                bool fromOther = false;
                std::string reply =
                    request.rfind("TOLVAK VERSION ", 0) == 0
                        ? ReplyFor(current, ProductOf(request), options.version, &fromOther)
                        : std::string();
                if (!reply.empty()) {
                    sendto(fromOther ? other : udp, reply.data(), reply.size(), 0,
                           reinterpret_cast<sockaddr*>(&from), fromLength);
                }
            }
        }
        if (listener >= 0 && (watched[1].revents & POLLIN) != 0) {
            int fd = accept(listener, nullptr, nullptr);
            if (fd >= 0) {
                delete client;
                client = new StreamClient(fd);
            }
        }
        if (client != nullptr && (watched[2].revents & (POLLIN | POLLHUP)) != 0 &&
            !client->readAndAnswer(options.version)) {
            delete client;
            client = nullptr;
        }
    }
    delete client;
    close(udp);
    close(other);
    if (listener >= 0) {
        close(listener);
    }
    return 0;
}
